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
  std::string_view mime;
  std::string_view body;
};

// The answer for `uri`: the table's file for its path (query and fragment
// ignored), or 404 for another path or another host.
PageResponse resolve_page_request(std::string_view uri, const PageLookup& lookup);

// True when `url` is a document of the embedded page (app://main/...).
bool is_embedded_page_url(std::string_view url);

}  // namespace wendle::platform
