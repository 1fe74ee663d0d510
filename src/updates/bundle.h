// The installed application bundle: where it is, unpacking a new one from
// a package, swapping it in without ever losing the old one, and which
// executable to start afterwards.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace wendle::updates {

// The folder holding `executable`; inside a macOS bundle (".../X.app/
// Contents/MacOS/exe") the bundle folder two levels above it.
std::optional<std::filesystem::path> bundle_path_for(const std::filesystem::path& executable);

// Unpacks a gzip-compressed tar archive into `destination` (which must
// exist), dropping the first component of every path and keeping the rwx
// permission bits. Entries that would land outside `destination` (absolute
// paths, "..", links that point out, writes through links) and special
// files are refused, and so is the whole archive.
tl::expected<void, std::string> unpack_package(std::string_view archive_bytes,
                                               const std::filesystem::path& destination);

// The file moves of a bundle swap; tests replace them to make one fail.
struct BundleMoves {
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> move;
  // The replacement with administrator rights, tried when moving the old
  // bundle aside is refused for lack of permission.
  std::function<tl::expected<void, std::string>(const std::filesystem::path& new_bundle,
                                                const std::filesystem::path& bundle)>
      privileged_replace;
};

// rename(2), falling back to copy-then-remove across file systems, and the
// operating system's privileged replacement.
BundleMoves default_bundle_moves();

// Moves the installed bundle aside, then `new_bundle` into its place. When
// the second move fails the old bundle goes back; should even that fail, it
// stays in the aside folder, which the failure text names. The aside copy
// is removed once the new bundle is in place.
tl::expected<void, std::string> replace_bundle(const std::filesystem::path& new_bundle,
                                               const std::filesystem::path& bundle, const BundleMoves& moves);

// The program to start after an update: inside a macOS bundle the file that
// the new bundle's Contents/Info.plist names under CFBundleExecutable;
// otherwise `running_executable` itself.
std::filesystem::path restart_executable(const std::filesystem::path& bundle,
                                         const std::filesystem::path& running_executable);

// A fresh, private folder under `parent` whose name starts with `prefix`.
tl::expected<std::filesystem::path, std::error_code> make_temp_dir(const std::filesystem::path& parent,
                                                               std::string_view prefix);

}  // namespace wendle::updates
