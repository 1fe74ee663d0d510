// The bit-mask protocol options are marked deprecated in newer headers,
// but older libcurl knows only them (limit_to_https).
#define CURL_DISABLE_DEPRECATION
#include "updates/http.h"

#include <curl/curl.h>

#include "updates/http_curl.h"

#include <cctype>
#include <memory>

namespace wendle::updates {
namespace {

void global_init_once() {
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)rc;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

struct Transfer {
  CURL* easy = nullptr;
  HttpResponseHead head;
  bool head_reported = false;
  const std::function<void(const HttpResponseHead&)>* on_head = nullptr;
  const std::function<bool(std::string_view)>* on_body = nullptr;

  void report_head() {
    if (head_reported) return;
    head_reported = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    if (*on_head) (*on_head)(head);
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain starts with a status line.
  if (line.starts_with("HTTP/")) {
    t->head = {};
    t->head_reported = false;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    if (iequals(trim(line.substr(0, colon)), "Content-Length")) {
      t->head.content_length = parse_content_length(trim(line.substr(colon + 1)));
    }
  } else if (trim(line).empty()) {
    // End of a head. Redirect heads are reported too, but only the final
    // one carries a body, so the last report wins.
  }
  return size * count;
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->report_head();
  if (t->head.status >= 200 && t->head.status <= 299 && *t->on_body) {
    // Anything but the full count makes libcurl stop the transfer.
    if (!(*t->on_body)(std::string_view(data, size * count))) return 0;
  }
  return size * count;
}

}  // namespace

CURLcode set_with_libcurl(CURL* easy, const CurlSetting& setting) {
  return std::visit([&](auto value) { return curl_easy_setopt(easy, setting.option, value); }, setting.value);
}

namespace {

tl::expected<void, std::string> refused(CURLoption option, CURLcode rc) {
  return tl::unexpected("error building the HTTP client: option " + std::to_string(static_cast<int>(option)) + ": " +
                        curl_easy_strerror(rc));
}

}  // namespace

tl::expected<void, std::string> apply_curl_settings(CURL* easy, std::span<const CurlSetting> settings,
                                                    CurlSetter set) {
  for (const CurlSetting& s : settings) {
    // An option this libcurl does not take would silently drop a rule (a
    // protocol limit, a redirect limit), so the request does not go out.
    if (const CURLcode rc = set(easy, s); rc != CURLE_OK) return refused(s.option, rc);
  }
  return {};
}

tl::expected<void, std::string> limit_to_https(CURL* easy, CurlSetter set) {
  const CurlSetting by_name(CURLOPT_PROTOCOLS_STR, "https");
  const CURLcode rc = set(easy, by_name);
  if (rc == CURLE_OK) {
    const CurlSetting redirects[] = {{CURLOPT_REDIR_PROTOCOLS_STR, "https"}};
    return apply_curl_settings(easy, redirects, set);
  }
  if (rc != CURLE_UNKNOWN_OPTION) return refused(by_name.option, rc);
  const CurlSetting by_mask[] = {{CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS)},
                                 {CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS)}};
  return apply_curl_settings(easy, by_mask, set);
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

tl::expected<HttpResponseHead, std::string> http_get(const std::string& url, std::string_view accept,
                                                     const HttpOptions& options,
                                                     const std::function<void(const HttpResponseHead&)>& on_head,
                                                     const std::function<bool(std::string_view)>& on_body) {
  global_init_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return tl::unexpected(std::string("error building the HTTP client"));
  CURL* c = easy.get();
  std::unique_ptr<curl_slist, ListDeleter> list(curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
  if (!list) return tl::unexpected(std::string("error building the HTTP client"));

  Transfer transfer;
  transfer.easy = c;
  transfer.on_head = &on_head;
  transfer.on_body = &on_body;
  char error[CURL_ERROR_SIZE] = {0};

  const CurlSetting common[] = {
      {CURLOPT_URL, url.c_str()},
      {CURLOPT_HTTPGET, 1L},
      {CURLOPT_HTTPHEADER, list.get()},
      {CURLOPT_USERAGENT, options.user_agent.c_str()},
      {CURLOPT_NOSIGNAL, 1L},
      {CURLOPT_ERRORBUFFER, error},
      // Every certificate and host-name check stays on.
      {CURLOPT_SSL_VERIFYPEER, 1L},
      {CURLOPT_SSL_VERIFYHOST, 2L},
      // No proxy, whatever the environment says.
      {CURLOPT_PROXY, ""},
      {CURLOPT_NOPROXY, "*"},
      {CURLOPT_FOLLOWLOCATION, 1L},
      {CURLOPT_MAXREDIRS, 10L},
      {CURLOPT_HEADERFUNCTION, &on_header_line},
      {CURLOPT_HEADERDATA, &transfer},
      {CURLOPT_WRITEFUNCTION, &on_body_piece},
      {CURLOPT_WRITEDATA, &transfer},
  };
  if (auto set = apply_curl_settings(c, common); !set) return tl::unexpected(set.error());
  // https only, redirects included.
  if (auto set = limit_to_https(c); !set) return tl::unexpected(set.error());
  if (options.test_ca_file) {
    const CurlSetting ca[] = {{CURLOPT_CAINFO, options.test_ca_file->c_str()}};
    if (auto set = apply_curl_settings(c, ca); !set) return tl::unexpected(set.error());
  }

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    std::string text = "error sending request for url (" + url + "): " + curl_easy_strerror(rc);
    if (error[0]) text += ": " + std::string(error);
    return tl::unexpected(text);
  }
  transfer.report_head();  // an empty body never reached on_body_piece
  return transfer.head;
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace wendle::updates
