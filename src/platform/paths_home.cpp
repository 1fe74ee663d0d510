// The home folder and "~" paths: shared by the Linux and macOS lookups.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/paths.h"

namespace wendle::platform {

namespace fs = std::filesystem;

std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home && fs::path(home).is_absolute()) return fs::path(home);
  // Processes started without HOME still have a passwd entry.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<fs::path> expand_home(std::string_view path, const std::optional<fs::path>& home) {
  if (path.starts_with('/')) return fs::path(path);
  if (path != "~" && !path.starts_with("~/")) return std::nullopt;  // relative, or another user's "~name"
  if (!home) return std::nullopt;
  std::string_view tail = path.substr(1);
  while (tail.starts_with('/')) tail.remove_prefix(1);
  return tail.empty() ? *home : *home / fs::path(tail);
}

}  // namespace wendle::platform
