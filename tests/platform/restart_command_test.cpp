#include "platform/restart_command.h"

#include <gtest/gtest.h>

namespace wendle::platform {
namespace {

namespace fs = std::filesystem;
using Command = std::vector<std::string>;

TEST(RestartCommand, FindsTheBundleOnlyFromItsOwnProgramFolder) {
  const std::pair<const char*, std::optional<fs::path>> cases[] = {
      {"/Applications/Wendle.app/Contents/MacOS/Wendle", fs::path("/Applications/Wendle.app")},
      {"/Users/kim/내 앱/Wendle 2.app/Contents/MacOS/Wendle", fs::path("/Users/kim/내 앱/Wendle 2.app")},
      {"/opt/wendle/bin/wendle", std::nullopt},
      {"/Applications/Wendle.app/Contents/Resources/Wendle", std::nullopt},
      {"/Applications/Wendle/Contents/MacOS/Wendle", std::nullopt},
      {"/Applications/.app/Contents/MacOS/Wendle", std::nullopt},
      {"/Applications/Wendle.app/Contents/MacOS/", std::nullopt},
      {"Contents/MacOS/Wendle", std::nullopt},
  };
  for (const auto& [executable, bundle] : cases) EXPECT_EQ(app_bundle_of(executable), bundle) << executable;
}

TEST(RestartCommand, PassesTheArgumentsOnUnchanged) {
  const Command args{"--flag", "두 단어", ""};
  EXPECT_EQ(direct_command("/usr/bin/wendle", {}), (Command{"/usr/bin/wendle"}));
  EXPECT_EQ(direct_command("/usr/bin/wendle", args), (Command{"/usr/bin/wendle", "--flag", "두 단어", ""}));
  EXPECT_EQ(open_bundle_command("/Applications/Wendle.app", {}),
            (Command{"/usr/bin/open", "-n", "/Applications/Wendle.app"}));
  EXPECT_EQ(open_bundle_command("/Applications/Wendle.app", args),
            (Command{"/usr/bin/open", "-n", "/Applications/Wendle.app", "--args", "--flag", "두 단어", ""}));
}

}  // namespace
}  // namespace wendle::platform
