// How the web view's requests for the page's own scheme are answered. The
// page lives at app://main/ and is served only from the embedded file table;
// nothing else is ever loaded into the window.
#pragma once

#include <functional>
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

}  // namespace wendle::platform
