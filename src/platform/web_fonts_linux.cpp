#include "platform/web_fonts_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace wendle::platform {
namespace {

constexpr std::string_view kFileName = "wendle-web-fonts.conf";
// The font manager compares only this many of a lookup's family names with
// the found font's.
constexpr std::size_t kNamesTheEngineCompares = 16;

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The file of the font fontconfig picks for a regular face of `family`.
std::string matched_file(FcConfig* config, std::string_view family) {
  Pattern pattern(FcPatternCreate());
  const std::string name(family);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config, pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  return reinterpret_cast<const char*>(file);
}

std::string xml_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// A lookup pattern as the engine's font manager builds it for a family at
// a weight, after the configuration's substitutions, as the web process
// would make them.
Pattern substituted_lookup(FcConfig* config, std::string_view family, int weight) {
  Pattern pattern(FcPatternCreate());
  const std::string name(family);
  const std::string program(kWebProcessName);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
  FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddString(pattern.get(), FC_PRGNAME, reinterpret_cast<const FcChar8*>(program.c_str()));
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

struct FamilyValue {
  std::string name;
  bool weak = true;
};

std::vector<FamilyValue> family_values(FcPattern* pattern) {
  std::vector<FamilyValue> values;
  FcPatternIter iter;
  FcPatternIterStart(pattern, &iter);
  if (!FcPatternFindIter(pattern, &iter, FC_FAMILY)) return values;
  const int count = FcPatternIterValueCount(pattern, &iter);
  for (int i = 0; i < count; ++i) {
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    if (FcPatternIterGetValue(pattern, &iter, i, &value, &binding) != FcResultMatch || value.type != FcTypeString) {
      return {};
    }
    values.push_back({reinterpret_cast<const char*>(value.u.s), binding == FcValueBindingWeak});
  }
  return values;
}

bool same_name(const std::string& a, const FcChar8* b) {
  return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()), b) == 0;
}

// The two rules that cut a generic family's lookup at `weight`: one ahead
// of the system's configuration marks the lookup (its program name gets one
// more value, which no font carries and which the system's rules do not
// look for), one after it replaces the substituted list by its prefix.
//
// Why the found font stays the same: fontconfig ranks a font's family by
// the position of the first name of the pattern's list that the font has,
// and every font with no name of the list alike, so cutting the list after
// the winner's first name keeps the winner's rank and that of every font
// ahead of it, and only lowers the others'. Strong and weak names are
// ranked apart: the prefix must be all weak names, as the edits write it.
//
// Why the engine takes it alike: its font manager keeps the names up to the
// last strong one (all of them when none is strong) and takes a found font
// only if one of its families is among the first 16 kept. The all-weak
// prefix is kept whole and ends with the winner's name; the full list kept
// that name too when a strong name comes after it, or none at all. A rule
// is written only when both hold.
struct GenericRules {
  std::string mark;
  std::string cut;
};

GenericRules generic_family_rules(FcConfig* config, std::string_view generic, int weight) {
  Pattern pattern = substituted_lookup(config, generic, weight);
  const std::vector<FamilyValue> values = family_values(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config, pattern.get(), &result));
  if (!match || values.empty()) return {};
  std::size_t cut = values.size();
  FcChar8* font_family = nullptr;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &font_family) == FcResultMatch; ++i) {
    for (std::size_t j = 0; j < cut; ++j) {
      if (same_name(values[j].name, font_family)) cut = j;
    }
  }
  if (cut + 1 >= values.size() || cut >= kNamesTheEngineCompares) return {};
  for (std::size_t j = 0; j <= cut; ++j) {
    if (!values[j].weak) return {};
  }
  bool strong_after = false, any_strong = false;
  for (std::size_t j = cut; j < values.size(); ++j) strong_after = strong_after || !values[j].weak;
  for (const FamilyValue& value : values) any_strong = any_strong || !value.weak;
  if (any_strong && !strong_after) return {};

  const std::string marker = "wendle-" + std::string(generic) + "-" + std::to_string(weight);
  const std::string tests = "    <test name=\"weight\"><int>" + std::to_string(weight) +
                            "</int></test>\n    <test name=\"slant\"><int>" + std::to_string(FC_SLANT_ROMAN) +
                            "</int></test>\n    <test name=\"width\"><int>" + std::to_string(FC_WIDTH_NORMAL) +
                            "</int></test>\n";
  GenericRules rules;
  rules.mark = "  <match target=\"pattern\">\n    <test name=\"family\" qual=\"first\"><string>" + xml_text(generic) +
               "</string></test>\n" + tests +
               "    <test name=\"scalable\" qual=\"all\" compare=\"not_eq\"><bool>true</bool></test>\n"
               "    <edit name=\"prgname\" mode=\"append_last\"><string>" + xml_text(marker) +
               "</string></edit>\n  </match>\n";
  rules.cut = "  <match target=\"pattern\">\n    <test name=\"prgname\"><string>" + xml_text(marker) +
              "</string></test>\n    <edit name=\"prgname\" mode=\"delete\"/>\n";
  for (std::size_t j = 0; j <= cut; ++j) {
    rules.cut += std::string("    <edit name=\"family\" mode=\"") + (j == 0 ? "assign_replace" : "append_last") +
                 "\" binding=\"weak\"><string>" + xml_text(values[j].name) + "</string></edit>\n";
  }
  rules.cut += "  </match>\n";
  return rules;
}

std::string config_folder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    const std::string cache = std::string(home) + "/.cache";
    mkdir(cache.c_str(), 0700);
    return cache;
  }
  return {};
}

}  // namespace

std::string short_family_lookups_config(FcConfig* config, std::span<const std::string_view> families,
                                        const std::string& include_file, std::string_view generic,
                                        std::span<const int> weights) {
  // The engine's font manager keeps only the strong names of a lookup's
  // substituted family list and takes a found font only when its family is
  // one of them, but it tests each name of the list for its binding with a
  // match of its own: the configuration's default aliases make about a
  // hundred names of any family, and the board looks each family up for
  // every size and weight it uses. For a family that resolves to no font
  // of its own, the appended names only lead to a font that is then
  // refused, so they go. A family whose match differs from the generic
  // family's (installed, or aliased to an installed font) keeps its list.
  const std::string generic_file = matched_file(config, "sans-serif");
  std::string rules;
  for (std::string_view family : families) {
    if (matched_file(config, family) != generic_file) continue;
    const std::string name = xml_text(family);
    rules += "  <match target=\"pattern\">\n    <test name=\"family\" qual=\"first\"><string>" + name +
             "</string></test>\n    <edit name=\"family\" mode=\"assign_replace\"><string>" + name +
             "</string></edit>\n  </match>\n";
  }
  // The generic family's lookups keep about a hundred names, and the font
  // manager tests each for its binding with a match of its own, once per
  // name and so in time that grows with the square of the list.
  std::string marks;
  if (!generic.empty()) {
    for (int weight : weights) {
      GenericRules generic_rules = generic_family_rules(config, generic, weight);
      marks += generic_rules.mark;
      rules += generic_rules.cut;
    }
  }
  if (rules.empty()) return {};
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n" + marks +
         "  <include ignore_missing=\"no\">" + xml_text(include_file) + "</include>\n" + rules + "</fontconfig>\n";
}

bool shorten_missing_family_lookups() {
  // A program started from this one (the restart after an update) inherits
  // the variable: the file it names is already this, and writing it again
  // would make it include itself.
  if (const char* set = std::getenv("FONTCONFIG_FILE"); set && std::string_view(set).ends_with("/" + std::string(kFileName))) {
    return true;
  }
  FcChar8* default_file = FcConfigFilename(nullptr);
  if (!default_file) return false;
  const std::string include_file(reinterpret_cast<const char*>(default_file));
  FcStrFree(default_file);
  // The configuration the toolkit loaded (or loads now), which is the one
  // the web process would load.
  const std::string text =
      short_family_lookups_config(nullptr, kBoardFontFamilies, include_file, kBoardGenericFamily, kBoardFontWeights);
  const std::string folder = config_folder();
  if (text.empty() || folder.empty()) return false;
  // Written aside and renamed: a second instance starting at the same
  // moment reads either file whole.
  const std::string path = folder + "/" + std::string(kFileName);
  const std::string partial = path + "." + std::to_string(getpid());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::remove(partial.c_str());
      return false;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return setenv("FONTCONFIG_FILE", path.c_str(), 1) == 0;
}

}  // namespace wendle::platform
