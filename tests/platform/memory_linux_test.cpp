#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/memory.h"

namespace wendle::platform {
namespace {

struct CurlPages {
  long code_kib = 0;    // resident code
  long copied_kib = 0;  // pages copied on write (relocated data, variables)
};

// libcurl's pages in this process, from its smaps.
CurlPages curl_pages() {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool in_curl = false;
  bool in_code = false;
  CurlPages pages;
  while (std::getline(smaps, line)) {
    const std::size_t space = line.find(' ');
    if (space != std::string::npos && line.find('-') < space && line.find(':') > space) {
      in_curl = line.find("/libcurl") != std::string::npos;
      in_code = in_curl && line.compare(space + 1, 4, "r-xp") == 0;
    } else if (in_code && line.starts_with("Rss:")) {
      pages.code_kib += std::stol(line.substr(4));
    } else if (in_curl && line.starts_with("Anonymous:")) {
      pages.copied_kib += std::stol(line.substr(10));
    }
  }
  return pages;
}

// Only the pages that are the files' own go: the pages copied on write
// (relocated data, variables) stay, the library still works afterwards, TLS
// set-up included, and the next call reads its code back.
TEST(ReleaseUpdateLibraries, UnmapsTheCodeAndLeavesItWorking) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  const std::string version = curl_version();
  ASSERT_NE(version.find("OpenSSL"), std::string::npos) << version;
  const CurlPages before = curl_pages();
  ASSERT_GT(before.code_kib, 0);
  ASSERT_GT(before.copied_kib, 0);

  release_update_libraries();
  const CurlPages after = curl_pages();
  EXPECT_EQ(after.code_kib, 0);
  EXPECT_EQ(after.copied_kib, before.copied_kib);

  EXPECT_EQ(curl_version(), version);
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  // A TLS request that cannot connect still builds its TLS context.
  curl_easy_setopt(easy, CURLOPT_URL, "https://127.0.0.1:9/");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
  EXPECT_EQ(curl_easy_perform(easy), CURLE_COULDNT_CONNECT);
  curl_easy_cleanup(easy);
  EXPECT_GT(curl_pages().code_kib, 0);

  // Twice in a row, and again after use.
  release_update_libraries();
  release_update_libraries();
  EXPECT_EQ(curl_version(), version);
  curl_global_cleanup();
}

}  // namespace
}  // namespace wendle::platform
