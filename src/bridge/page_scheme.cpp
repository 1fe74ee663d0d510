#include "bridge/page_scheme.h"

namespace wendle::platform {

PageResponse resolve_page_request(std::string_view uri, const PageLookup& lookup) {
  static constexpr std::string_view kNotFoundMime = "text/plain; charset=utf-8";
  static constexpr std::string_view kNotFoundBody = "Not Found";
  const PageResponse not_found{404, kNotFoundMime, media_type_of(kNotFoundMime), kNotFoundBody};

  if (!uri.starts_with(kPageOrigin)) return not_found;
  std::string_view path = uri.substr(kPageOrigin.size());
  // "app://main" and "app://main?x" name the root; "app://mainx/" is another host.
  if (!path.empty() && path.front() != '/' && path.front() != '?' && path.front() != '#') return not_found;
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  const PageFile* file = lookup ? lookup(path) : nullptr;
  if (!file) return not_found;
  return PageResponse{200, file->mime, media_type_of(file->mime), file->bytes};
}

std::string_view media_type_of(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = type.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return type.substr(first, type.find_last_not_of(kBlanks) - first + 1);
}

bool is_embedded_page_url(std::string_view url) {
  return url.starts_with(kPageOrigin) && url.size() > kPageOrigin.size() && url[kPageOrigin.size()] == '/';
}

bool is_from_embedded_page(const std::optional<MessageSender>& sender, std::string_view current_url) {
  if (!sender) return is_embedded_page_url(current_url);
  // kPageOrigin, in the parts the engine reports.
  return sender->main_frame && sender->scheme == kPageScheme && sender->host == "main" && sender->port == 0;
}

}  // namespace wendle::platform
