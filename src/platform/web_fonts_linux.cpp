#include "platform/web_fonts_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace wendle::platform {
namespace {

constexpr std::string_view kFileName = "wendle-web-fonts.conf";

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
                                        const std::string& include_file) {
  // The engine's font manager keeps only the strong names of a lookup's
  // substituted family list and takes a found font only when its family is
  // one of them, but it tests each name of the list for its binding with a
  // match of its own: the configuration's default aliases make about a
  // hundred names of any family, and the board looks each family up for
  // every size and weight it uses. For a family that resolves to no font
  // of its own, the appended names only lead to a font that is then
  // refused, so they go. A family whose match differs from the generic
  // family's (installed, or aliased to an installed font) keeps its list.
  const std::string generic = matched_file(config, "sans-serif");
  std::string rules;
  for (std::string_view family : families) {
    if (matched_file(config, family) != generic) continue;
    const std::string name = xml_text(family);
    rules += "  <match target=\"pattern\">\n    <test name=\"family\" qual=\"first\"><string>" + name +
             "</string></test>\n    <edit name=\"family\" mode=\"assign_replace\"><string>" + name +
             "</string></edit>\n  </match>\n";
  }
  if (rules.empty()) return {};
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
         "  <include ignore_missing=\"no\">" +
         xml_text(include_file) + "</include>\n" + rules + "</fontconfig>\n";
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
  const std::string text = short_family_lookups_config(nullptr, kBoardFontFamilies, include_file);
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
