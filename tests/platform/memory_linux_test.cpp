#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/memory.h"

namespace wendle::platform {
namespace {

// Resident KiB of libcurl's code, from this process's own mappings.
long curl_code_rss_kib() {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool in_code = false;
  long total = 0;
  while (std::getline(smaps, line)) {
    const bool header = line.find('-') < line.find(' ') && line.find(' ') != std::string::npos &&
                        line.find(':') > line.find(' ');
    if (header) {
      in_code = line.find(" r-xp ") != std::string::npos && line.find("/libcurl") != std::string::npos;
    } else if (in_code && line.starts_with("Rss:")) {
      total += std::stol(line.substr(4));
    }
  }
  return total;
}

// The pages let go are the files' own: the libraries' code and their
// relocated data still work afterwards, TLS set-up included, and the next
// call reads the code back.
TEST(ReleaseUpdateLibraries, UnmapsTheCodeAndLeavesItWorking) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  const std::string version = curl_version();
  ASSERT_NE(version.find("OpenSSL"), std::string::npos) << version;
  ASSERT_GT(curl_code_rss_kib(), 0);

  release_update_libraries();
  EXPECT_EQ(curl_code_rss_kib(), 0);

  EXPECT_EQ(curl_version(), version);
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  // A TLS request that cannot connect still builds its TLS context.
  curl_easy_setopt(easy, CURLOPT_URL, "https://127.0.0.1:9/");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
  EXPECT_EQ(curl_easy_perform(easy), CURLE_COULDNT_CONNECT);
  curl_easy_cleanup(easy);
  EXPECT_GT(curl_code_rss_kib(), 0);

  // Twice in a row, and again after use.
  release_update_libraries();
  release_update_libraries();
  EXPECT_EQ(curl_version(), version);
  curl_global_cleanup();
}

}  // namespace
}  // namespace wendle::platform
