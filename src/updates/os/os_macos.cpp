#include "updates/os/os.h"

#include <mach-o/dyld.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "updates/bundle.h"
#include "updates/errors.h"
#include "updates/location.h"

extern char** environ;

namespace wendle::updates::os {
namespace {

// An AppleScript string literal: every character taken as written.
std::string applescript_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

std::optional<std::filesystem::path> running_executable() {
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
  std::error_code ec;
  auto canonical = std::filesystem::canonical(buffer, ec);
  return ec ? std::filesystem::path(buffer) : canonical;
}

tl::expected<void, std::string> may_replace_bundle(const std::filesystem::path& bundle, std::string_view system) {
  return may_replace_app_bundle(bundle, system, on_read_only_volume(bundle));
}

tl::expected<void, std::string> check_unpacked_bundle(const std::filesystem::path& folder,
                                                      const std::filesystem::path& program, std::string_view system) {
  return check_unpacked_app_bundle(folder, program, system);
}

tl::expected<void, std::string> privileged_replace(const std::filesystem::path& new_bundle,
                                                   const std::filesystem::path& bundle) {
  // The old bundle is moved aside rather than deleted first, and comes back
  // when the new one cannot be moved in, so it is never lost. "quoted form
  // of" makes the shell take each path literally.
  const std::filesystem::path aside =
      bundle.parent_path() / ("." + bundle.filename().string() + ".wendle-old-" + std::to_string(getpid()));
  const auto q = [](const std::filesystem::path& p) { return "quoted form of " + applescript_literal(p.string()); };
  const std::string script =
      "do shell script \"mv -f \" & " + q(bundle) + " & \" \" & " + q(aside) + " & \" || exit 1; mv -f \" & " +
      q(new_bundle) + " & \" \" & " + q(bundle) + " & \" || { mv -f \" & " + q(aside) + " & \" \" & " + q(bundle) +
      " & \"; exit 1; }; rm -rf \" & " + q(aside) + " & \"; exit 0\" with administrator privileges";
  std::vector<std::string> args = {"/usr/bin/osascript", "-e", script};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string failed = update_error(UpdateErrorKind::MoveFailed);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return tl::unexpected(failed);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return tl::unexpected(failed);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return tl::unexpected(failed);
  }
  return {};
}

}  // namespace wendle::updates::os
