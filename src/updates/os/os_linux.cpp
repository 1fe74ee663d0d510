#include "updates/os/os.h"

#include <system_error>

namespace wendle::updates::os {

std::optional<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

tl::expected<void, std::string> privileged_replace(const std::filesystem::path&, const std::filesystem::path&) {
  // No desktop-neutral way to ask for administrator rights here.
  return tl::unexpected(std::string("Failed to move the new app into place"));
}

}  // namespace wendle::updates::os
