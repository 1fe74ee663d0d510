#include "platform/restart_command.h"

namespace wendle::platform {

namespace fs = std::filesystem;

std::optional<fs::path> app_bundle_of(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path bundle = contents.parent_path();
  if (executable.filename().empty() || macos.filename() != "MacOS" || contents.filename() != "Contents") {
    return std::nullopt;
  }
  const std::string name = bundle.filename().string();
  if (name.size() <= 4 || !name.ends_with(".app")) return std::nullopt;
  return bundle;
}

std::vector<std::string> direct_command(const fs::path& executable, const std::vector<std::string>& args) {
  std::vector<std::string> command{executable.string()};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::vector<std::string> open_bundle_command(const fs::path& bundle, const std::vector<std::string>& args) {
  std::vector<std::string> command{"/usr/bin/open", "-n", bundle.string()};
  if (!args.empty()) {
    command.emplace_back("--args");
    command.insert(command.end(), args.begin(), args.end());
  }
  return command;
}

}  // namespace wendle::platform
