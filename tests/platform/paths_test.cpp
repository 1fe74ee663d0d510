#include <gtest/gtest.h>

#include "platform/paths.h"

namespace wendle::platform {
namespace {

namespace fs = std::filesystem;

TEST(ExpandHome, TildeStandsForTheHomeFolderOnly) {
  const std::optional<fs::path> home = fs::path("/Users/kim");
  struct Case {
    const char* path;
    std::optional<fs::path> home;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"~/Documents", home, fs::path("/Users/kim/Documents")},
      {"~", home, fs::path("/Users/kim")},
      {"~//문서", home, fs::path("/Users/kim/문서")},
      {"/Volumes/Data/Documents", home, fs::path("/Volumes/Data/Documents")},
      {"/Volumes/Data/Documents", std::nullopt, fs::path("/Volumes/Data/Documents")},
      {"~/Documents", std::nullopt, std::nullopt},
      {"~lee/Documents", home, std::nullopt},
      {"Documents", home, std::nullopt},
      {"", home, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_home(c.path, c.home), c.expected) << c.path;
}

}  // namespace
}  // namespace wendle::platform
