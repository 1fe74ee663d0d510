// The web process's short lookups of missing font families: which families
// get a rule, and that the written file keeps every other lookup as it was.

#include "platform/web_fonts_linux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using wendle::platform::short_family_lookups_config;

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

std::string system_config_file() {
  FcChar8* file = FcConfigFilename(nullptr);
  std::string path = file ? reinterpret_cast<const char*>(file) : "";
  FcStrFree(file);
  return path;
}

// The system's configuration with `text` (a fontconfig file) loaded over it.
Config load(const std::string& text) {
  Config config(FcConfigCreate());
  const auto file = std::filesystem::temp_directory_path() / ("wendle-fonts-" + std::to_string(getpid()) + ".conf");
  std::ofstream(file) << text;
  const bool loaded = FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) &&
                      FcConfigBuildFonts(config.get());
  std::filesystem::remove(file);
  if (!loaded) return nullptr;
  return config;
}

Config system_with(const std::string& rules) {
  return load("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
              "<include ignore_missing=\"no\">" + system_config_file() + "</include>\n" + rules + "</fontconfig>\n");
}

// The family list a lookup of `family` ends with, and the file it finds.
struct Lookup {
  std::vector<std::string> families;
  std::string file;
};

Lookup look_up(FcConfig* config, const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  Lookup lookup;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    lookup.families.emplace_back(reinterpret_cast<const char*>(name));
  }
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) lookup.file = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return lookup;
}

// The cases need an installed regular face of the generic family and one
// of another family; every desktop system (and the project's machines) has
// DejaVu Sans and DejaVu Serif.
class ShortFamilyLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = system_with("");
    ASSERT_TRUE(base_);
    if (look_up(base_.get(), "DejaVu Serif").file.find("DejaVuSerif") == std::string::npos) {
      GTEST_SKIP() << "DejaVu Serif is not installed";
    }
  }
  Config base_;
};

TEST_F(ShortFamilyLookups, RulesOnlyForFamiliesThatFindNoFontOfTheirOwn) {
  // A strong alias makes a missing name find an installed font, which the
  // engine then uses: that family must keep its list.
  Config config = system_with(
      "<alias binding=\"same\"><family>Wendle Aliased Face</family><prefer><family>DejaVu Serif</family></prefer></alias>\n");
  ASSERT_TRUE(config);
  const std::string_view families[] = {"Wendle Missing Face", "DejaVu Serif", "Wendle Aliased Face", "Wendle Missing & Co"};
  const std::string text = short_family_lookups_config(config.get(), families, "/etc/fonts/fonts.conf");
  EXPECT_NE(text.find("<string>Wendle Missing Face</string>"), std::string::npos) << text;
  EXPECT_NE(text.find("<string>Wendle Missing &amp; Co</string>"), std::string::npos) << text;
  EXPECT_EQ(text.find("DejaVu Serif"), std::string::npos) << text;
  EXPECT_EQ(text.find("Wendle Aliased Face"), std::string::npos) << text;
  EXPECT_NE(text.find("<include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>"), std::string::npos) << text;

  const std::string_view installed[] = {"DejaVu Serif"};
  EXPECT_EQ(short_family_lookups_config(config.get(), installed, "/etc/fonts/fonts.conf"), "");
}

TEST_F(ShortFamilyLookups, WrittenFileShortensOnlyTheMissingFamiliesLookups) {
  const std::string_view families[] = {"Wendle Missing Face", "DejaVu Serif"};
  const std::string text = short_family_lookups_config(base_.get(), families, system_config_file());
  ASSERT_FALSE(text.empty());
  Config config = load(text);
  ASSERT_TRUE(config);

  EXPECT_EQ(look_up(config.get(), "Wendle Missing Face").families, std::vector<std::string>{"Wendle Missing Face"});
  EXPECT_GT(look_up(base_.get(), "Wendle Missing Face").families.size(), 1u);
  for (const std::string family : {"sans-serif", "serif", "monospace", "DejaVu Serif", "Wendle Other Face"}) {
    const Lookup before = look_up(base_.get(), family);
    const Lookup after = look_up(config.get(), family);
    EXPECT_EQ(after.families, before.families) << family;
    EXPECT_EQ(after.file, before.file) << family;
  }
}

TEST(ShortFamilyLookupsSetUp, PointsTheWebProcessAtTheFileAndKeepsTheBoardsFamilies) {
  const auto home = std::filesystem::temp_directory_path() / ("wendle-fonts-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  const char* saved_file = std::getenv("FONTCONFIG_FILE");
  const std::string saved = saved_file ? saved_file : "";
  const char* saved_runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved_runtime = saved_runtime_dir ? saved_runtime_dir : "";
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  unsetenv("FONTCONFIG_FILE");
  std::vector<bool> missing;
  {
    Config config = system_with("");
    ASSERT_TRUE(config);
    const std::string generic = look_up(config.get(), "sans-serif").file;
    for (std::string_view family : wendle::platform::kBoardFontFamilies) {
      missing.push_back(look_up(config.get(), std::string(family)).file == generic);
    }
  }

  const bool shortened = wendle::platform::shorten_missing_family_lookups();
  const char* file = std::getenv("FONTCONFIG_FILE");
  if (shortened) {
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::filesystem::path(file), home / "wendle-web-fonts.conf");
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A rule for each of the board's families that this system lacks.
    for (std::size_t i = 0; i < missing.size(); ++i) {
      const std::string family(wendle::platform::kBoardFontFamilies[i]);
      EXPECT_EQ(text.find("<string>" + family + "</string>") != std::string::npos, missing[i]) << family;
    }
    // Started again from this process (a restart), it keeps the file: a
    // file written again would include itself.
    const std::string first(file);
    EXPECT_TRUE(wendle::platform::shorten_missing_family_lookups());
    EXPECT_EQ(std::string(std::getenv("FONTCONFIG_FILE")), first);
    std::ifstream again(first);
    const std::string text_again((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text_again, text);
    EXPECT_EQ(text_again.find("<include ignore_missing=\"no\">" + first), std::string::npos);
  } else {
    EXPECT_EQ(file, nullptr);
  }

  if (saved_file) setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else unsetenv("FONTCONFIG_FILE");
  if (saved_runtime_dir) setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(home);
}

}  // namespace
