#include "updates/url.h"

#include <curl/curl.h>

#include <memory>

namespace wendle::updates {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStrDeleter {
  void operator()(char* s) const { curl_free(s); }
};

std::string hex_byte(unsigned char c) {
  static const char* digits = "0123456789ABCDEF";
  return {'%', digits[c >> 4], digits[c & 15]};
}

// Characters a URL path carries only percent-encoded.
bool path_needs_encoding(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}';
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

tl::expected<Url, std::string> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return tl::unexpected(std::string("out of memory"));
  const std::string owned(text);
  if (owned.find('\0') != std::string::npos) return tl::unexpected(std::string("invalid URL: embedded NUL"));
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), 0); rc != CURLUE_OK) {
    return tl::unexpected("invalid URL \"" + owned + "\": " + curl_url_strerror(rc));
  }
  char* raw = nullptr;
  if (CURLUcode rc = curl_url_get(handle.get(), CURLUPART_URL, &raw, 0); rc != CURLUE_OK) {
    return tl::unexpected("invalid URL \"" + owned + "\": " + curl_url_strerror(rc));
  }
  std::unique_ptr<char, CurlStrDeleter> full(raw);
  char* scheme_raw = nullptr;
  if (CURLUcode rc = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme_raw, 0); rc != CURLUE_OK) {
    return tl::unexpected("invalid URL \"" + owned + "\": " + curl_url_strerror(rc));
  }
  std::unique_ptr<char, CurlStrDeleter> scheme(scheme_raw);
  return Url{full.get(), scheme.get()};
}

tl::expected<std::string, std::string> normalise_endpoint(std::string_view endpoint) {
  // The path starts after "scheme://authority" and ends at "?" or "#".
  const std::size_t scheme_end = endpoint.find("://");
  if (scheme_end == std::string_view::npos) {
    auto parsed = parse_url(endpoint);
    if (!parsed) return tl::unexpected(parsed.error());
    return parsed->text;
  }
  const std::size_t path_start = endpoint.find_first_of("/?#", scheme_end + 3);
  std::string out(endpoint.substr(0, path_start));
  if (path_start != std::string_view::npos) {
    const std::size_t path_end = endpoint.find_first_of("?#", path_start);
    for (unsigned char c : endpoint.substr(path_start, path_end - path_start)) {
      if (path_needs_encoding(c)) {
        out += hex_byte(c);
      } else {
        out.push_back(static_cast<char>(c));
      }
    }
    if (path_end != std::string_view::npos) out += endpoint.substr(path_end);
  }
  auto parsed = parse_url(out);
  if (!parsed) return tl::unexpected(parsed.error());
  return out;
}

std::string encode_version_for_url(std::string_view version) {
  std::string out;
  for (unsigned char c : version) {
    if (c < 0x20 || c >= 0x7F || c == '+') {
      out += hex_byte(c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

tl::expected<Url, std::string> expand_endpoint(std::string_view endpoint, const PlaceholderValues& values) {
  auto normalised = normalise_endpoint(endpoint);
  if (!normalised) return tl::unexpected(normalised.error());
  std::string url = std::move(*normalised);
  const std::string version = encode_version_for_url(values.current_version);
  replace_all(url, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(url, "%7B%7Btarget%7D%7D", values.target);
  replace_all(url, "%7B%7Barch%7D%7D", values.arch);
  replace_all(url, "%7B%7Bbundle_type%7D%7D", values.bundle_kind);
  replace_all(url, "{{current_version}}", version);
  replace_all(url, "{{target}}", values.target);
  replace_all(url, "{{arch}}", values.arch);
  replace_all(url, "{{bundle_type}}", values.bundle_kind);
  return parse_url(url);
}

}  // namespace wendle::updates
