#include "bridge/page_scheme.h"

#include <gtest/gtest.h>

namespace wendle::platform {
namespace {

const PageFile kIndex{"/index.html", "text/html; charset=utf-8", "<!doctype html>"};
const PageFile kScript{"/assets/app-1a2b.js", "text/javascript; charset=utf-8", "export {}"};

// Matches paths exactly, so query removal or an added slash in the cases below has to come from
// the resolver.
const PageFile* lookup(std::string_view path) {
  if (path == "/" || path == "/index.html") return &kIndex;
  if (path == kScript.path) return &kScript;
  return nullptr;
}

TEST(PageScheme, ServesTableFilesAndAnswersEverythingElseWith404) {
  struct Case {
    const char* uri;
    int status;
    const PageFile* file;
  };
  const Case cases[] = {
      {"app://main/index.html", 200, &kIndex},
      {"app://main/", 200, &kIndex},
      {"app://main", 200, &kIndex},
      {"app://main/index.html?x=1#top", 200, &kIndex},
      {"app://main/assets/app-1a2b.js", 200, &kScript},
      {"app://main/assets/missing.js", 404, nullptr},
      {"app://main/../index.html", 404, nullptr},
      {"app://main/INDEX.HTML", 404, nullptr},
      {"app://other/index.html", 404, nullptr},
      {"app://mainx/index.html", 404, nullptr},
      {"https://example.com/index.html", 404, nullptr},
      {"", 404, nullptr},
  };
  for (const auto& c : cases) {
    PageResponse response = resolve_page_request(c.uri, lookup);
    EXPECT_EQ(response.status, c.status) << c.uri;
    if (c.file) {
      EXPECT_EQ(response.mime, c.file->mime) << c.uri;
      EXPECT_EQ(response.media_type, media_type_of(c.file->mime)) << c.uri;
      EXPECT_EQ(response.body, c.file->bytes) << c.uri;
    } else {
      // A 404 still carries a type.
      EXPECT_FALSE(response.mime.empty()) << c.uri;
      EXPECT_EQ(response.media_type, "text/plain") << c.uri;
    }
  }
}

TEST(PageScheme, MediaTypeDropsTheParametersAndTheBlanks) {
  // The value is cut at the first semicolon and then trimmed of spaces and tabs: " text/css ;
  // charset=..." becomes " text/css " and then "text/css". The semicolon inside the quotes lies
  // past that cut, and a value with nothing before the semicolon gives an empty type.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"text/javascript; charset=utf-8", "text/javascript"},
      {"text/html;charset=utf-8", "text/html"},
      {" text/css ; charset=utf-8; x=\"a;b\"", "text/css"},
      {"image/png", "image/png"},
      {"\ttext/plain\t", "text/plain"},
      {"; charset=utf-8", ""},
      {"", ""},
  };
  for (const auto& [content_type, bare] : cases) EXPECT_EQ(media_type_of(content_type), bare) << content_type;
}

TEST(PageScheme, OnlyTheEmbeddedOriginCountsAsThePage) {
  EXPECT_TRUE(is_embedded_page_url("app://main/index.html"));
  EXPECT_TRUE(is_embedded_page_url("app://main/"));
  for (const char* url : {"app://main", "app://mainx/", "app://other/index.html", "about:blank",
                          "data:text/html,<p>x</p>", "https://main/", "file:///index.html", ""}) {
    EXPECT_FALSE(is_embedded_page_url(url)) << url;
  }
}

// Where the web view names the sending frame, the frame decides, not the
// window's current document.
TEST(PageScheme, AMessageIsThePagesOnlyFromItsMainFrameAndOrigin) {
  struct Case {
    std::optional<MessageSender> sender;
    const char* current_url;
    bool from_page;
  };
  // A named sender must be the main frame with scheme "app", host "main" and port 0; one
  // difference is enough to refuse it. With such a sender even "about:blank" as the current URL
  // passes.
  const Case cases[] = {
      {MessageSender{true, "app", "main", 0}, "app://main/index.html", true},
      // The window may still show the page while another document posts.
      {MessageSender{false, "app", "main", 0}, "app://main/index.html", false},
      {MessageSender{true, "https", "main", 0}, "app://main/index.html", false},
      {MessageSender{true, "app", "mainx", 0}, "app://main/index.html", false},
      {MessageSender{true, "app", "other", 0}, "app://main/index.html", false},
      {MessageSender{true, "app", "main", 8080}, "app://main/index.html", false},
      {MessageSender{true, "", "", 0}, "app://main/index.html", false},
      {MessageSender{true, "app", "main", 0}, "about:blank", true},
      // No sender named: the document shown decides.
      {std::nullopt, "app://main/index.html", true},
      {std::nullopt, "about:blank", false},
      {std::nullopt, "https://main/", false},
  };
  for (const Case& c : cases) {
    // Builds the label for failure messages only.
    const std::string sender =
        c.sender ? (c.sender->main_frame ? "main frame " : "inner frame ") + c.sender->scheme + "://" + c.sender->host +
                       ":" + std::to_string(c.sender->port)
                 : "no sender";
    EXPECT_EQ(is_from_embedded_page(c.sender, c.current_url), c.from_page) << sender << ", showing " << c.current_url;
  }
}

}  // namespace
}  // namespace wendle::platform
