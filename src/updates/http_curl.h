// How the HTTP client hands its settings to libcurl: as a list, each one
// checked, so that a setting libcurl refuses stops the request.
#pragma once

#include <curl/curl.h>

#include <span>
#include <string>
#include <variant>

#include <tl/expected.hpp>

namespace wendle::updates {

struct CurlSetting {
  CURLoption option;
  std::variant<long, const char*, void*, curl_slist*, curl_write_callback> value;

  CurlSetting(CURLoption o, long v) : option(o), value(v) {}
  CurlSetting(CURLoption o, const char* v) : option(o), value(v) {}
  CurlSetting(CURLoption o, void* v) : option(o), value(v) {}
  CurlSetting(CURLoption o, curl_slist* v) : option(o), value(v) {}
  CurlSetting(CURLoption o, curl_write_callback v) : option(o), value(v) {}
};

// Applies `settings` in order; the first one libcurl refuses fails with its
// option number and libcurl's text.
tl::expected<void, std::string> apply_curl_settings(CURL* easy, std::span<const CurlSetting> settings);

}  // namespace wendle::updates
