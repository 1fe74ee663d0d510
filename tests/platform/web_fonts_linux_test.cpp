// The web process's short lookups of missing font families: which families
// get a rule, and that the written file keeps every other lookup as it was.

#include "platform/web_fonts_linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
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

// What the engine ends with for one code point: the font file and index,
// or empty when no font has it.
using Choice = std::pair<std::string, int>;

struct Font {
  Choice choice;
  FcCharSet* charset = nullptr;  // owned by the pattern it came from
};

Font font_of(FcPattern* pattern) {
  Font font;
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch) font.choice.first = reinterpret_cast<const char*>(file);
  if (FcPatternGetInteger(pattern, FC_INDEX, 0, &font.choice.second) != FcResultMatch) font.choice.second = 0;
  FcPatternGetCharSet(pattern, FC_CHARSET, 0, &font.charset);
  return font;
}

// The engine's whole choice of fonts for the stylesheet's family list at one
// weight: each family looked up as its font manager does (the match of the
// substituted pattern, taken only if one of its families is among the
// first 16 names up to the last strong one), then its fallback (fonts
// sorted for the page's language, the first that has the character).
class EngineFonts {
 public:
  EngineFonts(FcConfig* config, int weight) {
    std::vector<std::string> families(std::begin(wendle::platform::kBoardFontFamilies),
                                      std::end(wendle::platform::kBoardFontFamilies));
    families.emplace_back(wendle::platform::kBoardGenericFamily);
    for (const std::string& family : families) {
      FcPattern* pattern = lookup_pattern(weight);
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
      substitute(config, pattern);
      lengths_.push_back(family_count(pattern));
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(config, pattern, &result);
      if (match) {
        owned_.push_back(match);
        // A match the engine refuses is no choice, whatever font it names.
        Font font = font_of(match);
        const bool is_taken = taken(match, pattern);
        lookups_.push_back(is_taken ? font.choice : Choice{});
        if (is_taken) families_.push_back(font);
      } else {
        lookups_.emplace_back();
      }
      FcPatternDestroy(pattern);
    }
    FcPattern* pattern = lookup_pattern(weight);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcLangSet* languages = FcLangSetCreate();
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ko"));
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    FcLangSetDestroy(languages);
    substitute(config, pattern);
    FcResult result = FcResultNoMatch;
    sorted_ = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    for (int i = 0; sorted_ && i < sorted_->nfont; ++i) fallback_.push_back(font_of(sorted_->fonts[i]));
  }
  ~EngineFonts() {
    for (FcPattern* pattern : owned_) FcPatternDestroy(pattern);
    if (sorted_) FcFontSetDestroy(sorted_);
  }
  EngineFonts(const EngineFonts&) = delete;
  EngineFonts& operator=(const EngineFonts&) = delete;

  Choice for_code_point(FcChar32 code_point) const {
    for (const std::vector<Font>* fonts : {&families_, &fallback_}) {
      for (const Font& font : *fonts) {
        if (font.charset && FcCharSetHasChar(font.charset, code_point)) return font.choice;
      }
    }
    return {};
  }
  const std::vector<Choice>& lookups() const { return lookups_; }
  const std::vector<int>& list_lengths() const { return lengths_; }
  std::vector<Choice> fallback() const {
    std::vector<Choice> choices;
    for (const Font& font : fallback_) choices.push_back(font.choice);
    return choices;
  }

 private:
  static FcPattern* lookup_pattern(int weight) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    const std::string program(wendle::platform::kWebProcessName);
    FcPatternAddString(pattern, FC_PRGNAME, reinterpret_cast<const FcChar8*>(program.c_str()));
    return pattern;
  }
  static void substitute(FcConfig* config, FcPattern* pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
  }
  static int family_count(FcPattern* pattern) {
    FcChar8* name = nullptr;
    int count = 0;
    while (FcPatternGetString(pattern, FC_FAMILY, count, &name) == FcResultMatch) ++count;
    return count;
  }
  static bool taken(FcPattern* match, FcPattern* pattern) {
    std::vector<std::pair<std::string, bool>> names;
    FcPatternIter iter;
    FcPatternIterStart(pattern, &iter);
    if (FcPatternFindIter(pattern, &iter, FC_FAMILY)) {
      for (int i = 0; i < FcPatternIterValueCount(pattern, &iter); ++i) {
        FcValue value;
        FcValueBinding binding = FcValueBindingWeak;
        FcPatternIterGetValue(pattern, &iter, i, &value, &binding);
        names.emplace_back(reinterpret_cast<const char*>(value.u.s), binding == FcValueBindingWeak);
      }
    }
    std::size_t kept = names.size();
    for (std::size_t i = names.size(); i-- > 0;) {
      if (!names[i].second) {
        kept = i + 1;
        break;
      }
    }
    kept = std::min<std::size_t>(kept, 16);
    FcChar8* family = nullptr;
    for (int i = 0; i < 16 && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
      for (std::size_t j = 0; j < kept; ++j) {
        if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(names[j].first.c_str()), family) == 0) return true;
      }
    }
    return false;
  }

  std::vector<FcPattern*> owned_;
  std::vector<Choice> lookups_;
  std::vector<int> lengths_;
  std::vector<Font> families_;
  FcFontSet* sorted_ = nullptr;
  std::vector<Font> fallback_;
};

// Every code point some installed font has.
std::vector<FcChar32> covered_code_points(FcConfig* config) {
  std::set<FcChar32> points;
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(charset, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(charset, map, &next)) {
      for (int word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
        for (int bit = 0; bit < 32; ++bit) {
          if (map[word] & (1u << bit)) points.insert(base + word * 32 + bit);
        }
      }
    }
  }
  return {points.begin(), points.end()};
}

TEST_F(ShortFamilyLookups, BoardsFontsAreTheSameForEveryCodePointUnderTheWrittenFile) {
  // The system's configuration as it is, and with the generic family
  // preferring another installed face ahead of its list, weakly (the cut
  // list is then that face alone) and strongly (no cut: a strong name
  // would be written weak).
  const struct {
    const char* name;
    const char* system_rules;
    bool generic_cut;
  } cases[] = {
      {"as installed", "", true},
      {"weak preference", "<match target=\"pattern\"><test name=\"family\"><string>sans-serif</string></test>"
                          "<edit name=\"family\" mode=\"prepend_first\"><string>DejaVu Serif</string></edit></match>\n",
       true},
      {"strong preference", "<match target=\"pattern\"><test name=\"family\"><string>sans-serif</string></test>"
                            "<edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>DejaVu Serif</string>"
                            "</edit></match>\n",
       false},
  };
  const std::vector<FcChar32> points = covered_code_points(base_.get());
  ASSERT_GT(points.size(), 1000u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto system_file = std::filesystem::temp_directory_path() / ("wendle-fonts-system-" + std::to_string(getpid()) + ".conf");
    std::ofstream(system_file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
                                  "<include ignore_missing=\"no\">" + system_config_file() + "</include>\n" + c.system_rules +
                                      "</fontconfig>\n";
    Config system = system_with(c.system_rules);
    ASSERT_TRUE(system);
    const std::string text =
        short_family_lookups_config(system.get(), wendle::platform::kBoardFontFamilies, system_file.string(),
                                    wendle::platform::kBoardGenericFamily, wendle::platform::kBoardFontWeights);
    ASSERT_FALSE(text.empty());
    Config config = load(text);
    std::filesystem::remove(system_file);
    ASSERT_TRUE(config);

    // The weights the stylesheet uses, which the generic family's rules
    // name, and one it does not, which they must leave alone.
    for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD, FC_WEIGHT_MEDIUM}) {
      SCOPED_TRACE("weight " + std::to_string(weight));
      const EngineFonts before(system.get(), weight);
      const EngineFonts after(config.get(), weight);
      EXPECT_EQ(after.lookups(), before.lookups());
      EXPECT_EQ(after.fallback(), before.fallback());
      std::size_t differing = 0;
      for (FcChar32 point : points) {
        const Choice was = before.for_code_point(point);
        const Choice is = after.for_code_point(point);
        if (was != is && ++differing <= 5) {
          ADD_FAILURE() << "U+" << std::hex << point << ": " << was.first << " " << was.second << " became "
                        << is.first << " " << is.second;
        }
      }
      EXPECT_EQ(differing, 0u) << "of " << points.size() << " code points";
      // The generic family's lists are cut at the stylesheet's weights,
      // and only there.
      const std::size_t generic = before.list_lengths().size() - 1;
      if (weight != FC_WEIGHT_MEDIUM && c.generic_cut) {
        EXPECT_LT(after.list_lengths()[generic] * 10, before.list_lengths()[generic]);
      } else {
        EXPECT_EQ(after.list_lengths()[generic], before.list_lengths()[generic]);
      }
    }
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
