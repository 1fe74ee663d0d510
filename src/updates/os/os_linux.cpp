#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "updates/bundle.h"
#include "updates/errors.h"
#include "updates/location.h"
#include "updates/os/os.h"

extern char** environ;

namespace wendle::updates::os {
namespace fs = std::filesystem;

std::optional<fs::path> running_executable() {
  std::error_code ec;
  auto path = fs::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

tl::expected<void, std::string> may_replace_bundle(const fs::path& bundle, std::string_view system) {
  return may_replace_program_folder(bundle, system);
}

tl::expected<void, std::string> check_unpacked_bundle(const fs::path& folder, const fs::path& program,
                                                      std::string_view system) {
  if (!has_marker(folder, system)) {
    return tl::unexpected(update_error(UpdateErrorKind::NotAProgramFolder,
                                       std::string("no marker for ") + std::string(system)));
  }
  std::error_code ec;
  const fs::path file = folder / program;
  if (!fs::is_regular_file(fs::symlink_status(file, ec)) || access(file.c_str(), X_OK) != 0) {
    return tl::unexpected(update_error(UpdateErrorKind::NotAProgramFolder,
                                       "no program file `" + program.generic_string() + "`"));
  }
  return {};
}

tl::expected<void, std::string> privileged_replace(const fs::path& new_bundle, const fs::path& bundle) {
  const std::string failed = update_error(UpdateErrorKind::MoveFailed);
  // Built piece by piece: GCC 12 at -O3 (the Release build) takes "." + a
  // temporary string for an overlapping copy and stops the build.
  std::string aside_name = ".";
  aside_name += bundle.filename().string();
  aside_name += ".old-" + std::to_string(getpid());
  const fs::path aside = bundle.parent_path() / aside_name;
  // One fixed script run as the administrator. The paths travel as its
  // arguments and are only ever used quoted, so the shell reads none of
  // their characters. The new folder takes the old one's owner; the old
  // folder goes back when the new one cannot be moved in.
  static constexpr const char* kScript =
      "chown -R --reference=\"$1\" -- \"$2\" || exit 1\n"
      "mv -T -- \"$1\" \"$3\" || exit 1\n"
      "if mv -T -- \"$2\" \"$1\"; then rm -rf -- \"$3\"; exit 0; fi\n"
      "mv -T -- \"$3\" \"$1\"\n"
      "exit 1\n";
  std::vector<std::string> args = {"pkexec", "/bin/sh", "-c", kScript, "wendle-update",
                                   bundle.string(), new_bundle.string(), aside.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // pkexec is looked up on PATH like any other tool; without it, or when
  // the user declines, the installed folder stays as it is.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return tl::unexpected(failed);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return tl::unexpected(failed);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return tl::unexpected(failed);
  return {};
}

}  // namespace wendle::updates::os
