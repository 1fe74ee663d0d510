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

// Hands one setting to a handle: libcurl's own setter, or a stand-in that
// plays an older libcurl in tests.
using CurlSetter = CURLcode (*)(CURL* easy, const CurlSetting& setting);
CURLcode set_with_libcurl(CURL* easy, const CurlSetting& setting);

// Applies `settings` in order; the first one libcurl refuses fails with its
// option number and libcurl's text.
tl::expected<void, std::string> apply_curl_settings(CURL* easy, std::span<const CurlSetting> settings,
                                                    CurlSetter set = set_with_libcurl);

// Limits requests and redirects to https. The protocol lists by name came
// with libcurl 7.85; the system libcurl of macOS 11 and 12 (7.64, 7.79)
// refuses them as unknown options and takes the older bit masks instead.
// Only that refusal leads to the bit masks: any other refusal, or a
// refused bit mask, fails like every other setting.
tl::expected<void, std::string> limit_to_https(CURL* easy, CurlSetter set = set_with_libcurl);

}  // namespace wendle::updates
