// Linux: the XDG documents directory (user-dirs.dirs), falling back to
// ~/Documents, and $XDG_DATA_HOME/<identifier> for the data folder.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace wendle::platform {
namespace {

namespace fs = std::filesystem;

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

XdgEnvironment current_environment() {
  return XdgEnvironment{home_dir(), env_text("XDG_CONFIG_HOME"), env_text("XDG_DATA_HOME")};
}

// Reads a user-dirs value: the text between the double quotes, with
// backslash escapes removed.
std::optional<std::string> quoted_value(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  if (i >= rest.size() || rest[i] != '"') return std::nullopt;
  std::string value;
  for (++i; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '\\' && i + 1 < rest.size()) {
      value += rest[++i];
    } else if (c == '"') {
      return value;
    } else {
      value += c;
    }
  }
  return std::nullopt;
}

class LinuxPaths final : public PathsService {
 public:
  explicit LinuxPaths(std::string identifier) : identifier_(std::move(identifier)) {}

  std::optional<fs::path> documents_dir() const override {
    XdgEnvironment env = current_environment();
    if (auto config = xdg_config_home(env)) {
      std::ifstream in(*config / "user-dirs.dirs", std::ios::binary);
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        if (auto dir = parse_xdg_documents_dir(text.str(), env.home)) return dir;
      }
    }
    if (!env.home) return std::nullopt;
    return *env.home / "Documents";
  }

  std::optional<fs::path> app_data_dir() const override {
    auto base = xdg_data_home(current_environment());
    if (!base) return std::nullopt;
    return *base / identifier_;
  }

 private:
  std::string identifier_;
};

}  // namespace

std::optional<fs::path> parse_xdg_documents_dir(std::string_view text, const std::optional<fs::path>& home) {
  std::optional<fs::path> result;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;

    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    line.remove_prefix(i);
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() != '=') continue;
    line.remove_prefix(1);
    auto value = quoted_value(line);
    if (!value) continue;

    std::string_view v = *value;
    if (v.starts_with("$HOME") && (v.size() == 5 || v[5] == '/')) {
      if (!home) continue;
      std::string_view tail = v.substr(5);
      while (tail.starts_with("/")) tail.remove_prefix(1);
      result = tail.empty() ? *home : *home / fs::path(std::string(tail));
    } else if (v.starts_with("/")) {
      result = fs::path(std::string(v));
    }
    // Anything else is not a usable entry; a later line may still set one.
  }
  return result;
}

std::optional<fs::path> xdg_config_home(const XdgEnvironment& env) {
  if (!env.config_home.empty() && fs::path(env.config_home).is_absolute()) return fs::path(env.config_home);
  if (!env.home) return std::nullopt;
  return *env.home / ".config";
}

std::optional<fs::path> xdg_data_home(const XdgEnvironment& env) {
  if (!env.data_home.empty() && fs::path(env.data_home).is_absolute()) return fs::path(env.data_home);
  if (!env.home) return std::nullopt;
  return *env.home / ".local" / "share";
}

std::unique_ptr<PathsService> make_paths_service(std::string app_identifier) {
  return std::make_unique<LinuxPaths>(std::move(app_identifier));
}

}  // namespace wendle::platform
