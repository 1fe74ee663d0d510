#include <gtest/gtest.h>

#include "platform/paths.h"

namespace wendle::platform {
namespace {

namespace fs = std::filesystem;

TEST(XdgDocuments, ReadsTheUserDirsEntry) {
  const std::optional<fs::path> home = fs::path("/home/kim");
  struct Case {
    const char* text;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", fs::path("/home/kim/Documents")},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/문서\"",
       fs::path("/home/kim/문서")},
      {"XDG_DOCUMENTS_DIR=\"/data/docs\"\n", fs::path("/data/docs")},
      {"  XDG_DOCUMENTS_DIR = \"$HOME/My\\\"Docs\"\n", fs::path("/home/kim/My\"Docs")},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", fs::path("/home/kim")},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", fs::path("/home/kim/b")},
      // Unusable entries: relative, unquoted, another variable, commented out.
      {"XDG_DOCUMENTS_DIR=\"Documents\"\n", std::nullopt},
      {"XDG_DOCUMENTS_DIR=$HOME/Documents\n", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/Documents\"\n", std::nullopt},
      {"#XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", std::nullopt},
      {"XDG_DOCUMENTS_DIRS=\"$HOME/Documents\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_xdg_documents_dir(c.text, home), c.expected) << c.text;
  EXPECT_EQ(parse_xdg_documents_dir("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", std::nullopt), std::nullopt);
}

TEST(XdgDocuments, BaseFoldersFollowTheEnvironmentWhenAbsolute) {
  XdgEnvironment env{fs::path("/home/kim"), "", ""};
  EXPECT_EQ(xdg_config_home(env), fs::path("/home/kim/.config"));
  EXPECT_EQ(xdg_data_home(env), fs::path("/home/kim/.local/share"));
  env.config_home = "/etc/kim";
  env.data_home = "/srv/kim";
  EXPECT_EQ(xdg_config_home(env), fs::path("/etc/kim"));
  EXPECT_EQ(xdg_data_home(env), fs::path("/srv/kim"));
  env.config_home = "relative/config";  // ignored, as the XDG rules say
  EXPECT_EQ(xdg_config_home(env), fs::path("/home/kim/.config"));
  EXPECT_EQ(xdg_data_home(XdgEnvironment{std::nullopt, "", ""}), std::nullopt);
}

// The service itself, against a scratch HOME.
TEST(LinuxPaths, FallsBackToDocumentsUnderHomeAndNamesTheDataFolder) {
  fs::path home = fs::temp_directory_path() / ("wendle-paths-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / ".config");
  std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");

  auto paths = make_paths_service("io.wendle.app");
  EXPECT_EQ(paths->documents_dir(), home / "Documents");
  EXPECT_EQ(paths->app_data_dir(), home / ".local/share/io.wendle.app");
  {
    std::FILE* f = std::fopen((home / ".config/user-dirs.dirs").c_str(), "w");
    std::fputs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(paths->documents_dir(), home / "Docs");
  // Lookups create nothing.
  EXPECT_FALSE(fs::exists(home / "Docs"));
  EXPECT_FALSE(fs::exists(home / ".local"));

  ::setenv("HOME", saved_home.c_str(), 1);
  fs::remove_all(home);
}

}  // namespace
}  // namespace wendle::platform
