// How the web view's requests for the page's own scheme are answered. The
// page lives at app://main/ and is served only from the embedded file table;
// nothing else is ever loaded into the window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wendle/page_files.h"

namespace wendle::platform {

inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://main";
inline constexpr std::string_view kPageStartUrl = "app://main/index.html";

using PageLookup = std::function<const PageFile*(std::string_view path)>;

struct PageResponse {
  int status = 404;
  std::string_view mime;        // the full Content-Type, charset included
  std::string_view media_type;  // the same without parameters
  std::string_view body;
};

// The media type of a Content-Type value without its parameters and the
// blanks around it: "text/javascript; charset=utf-8" gives
// "text/javascript". Web views take a response's type only in this bare
// form: typed with the parameters attached, a module script does not run.
std::string_view media_type_of(std::string_view content_type);

// The answer for `uri`: the table's file for its path (query and fragment
// ignored), or 404 for another path or another host.
PageResponse resolve_page_request(std::string_view uri, const PageLookup& lookup);

// True when `url` is a document of the embedded page (app://main/...).
bool is_embedded_page_url(std::string_view url);

// The frame a posted message came from, where the web view says (WKWebView
// does; WebKitGTK's message carries no sender).
struct MessageSender {
  bool main_frame = false;
  // The frame's security origin as the engine reports it: lower case, and
  // port 0 where the URL names none.
  std::string scheme;
  std::string host;
  int port = 0;
};

// Whether a posted message comes from the embedded page. With a sender:
// only the main frame of origin app://main (an inner frame, or a document
// of another origin, is never the page, whatever the window shows). Without
// one: the window's current document, `current_url`, decides.
bool is_from_embedded_page(const std::optional<MessageSender>& sender, std::string_view current_url);

}  // namespace wendle::platform
