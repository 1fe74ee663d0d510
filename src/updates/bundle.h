// The installed application bundle: where it is, unpacking a new one from
// a package, swapping it in without ever losing the old one, and which
// executable to start afterwards.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

namespace wendle::updates {

// The marker file of a program folder: a folder the program has to itself,
// which an update may replace whole. Its lines are "key=value"; it names
// the application ("application=io.wendle.app") and the system the folder
// was built for ("system=linux-x86_64"). Lines starting with "#" are notes.
inline constexpr const char* kMarkerFile = "wendle-program-folder";
inline constexpr const char* kApplicationId = "io.wendle.app";

// Whether `folder` holds a marker (a regular file) for this application and
// `system`.
bool has_marker(const std::filesystem::path& folder, std::string_view system);

// The package manager that installed the folder, as its marker names it in
// a "managed-by=dpkg" line; empty when the marker names none (or there is
// no marker). Such a folder belongs to that package manager: the program
// never replaces it itself.
std::string marker_managed_by(const std::filesystem::path& folder);

// Inside a macOS bundle the marker lives in this folder: the bundle's
// signature seals it like any other resource, and allows no loose files at
// the bundle's top.
inline constexpr const char* kAppMarkerFolder = "Contents/Resources";

// The folder holding `executable`; inside a macOS bundle (".../X.app/
// Contents/MacOS/exe") the bundle folder two levels above it.
std::optional<std::filesystem::path> bundle_path_for(const std::filesystem::path& executable);

// One entry of a package as its archive describes it.
struct PackageEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Other };
  std::string path;
  Kind kind = Kind::File;
  std::string link;  // a symbolic link's target as written; a hard link's entry path
};

// Where an accepted entry lands: its path below the destination, empty for
// the bundle folder itself (which is not unpacked); for a hard link also
// the path below the destination that it links to.
struct EntryPlacement {
  std::vector<std::string> path;
  std::vector<std::string> hardlink;
};

// The symbolic links unpacked so far: path below the destination ("a/b")
// to the link's target as written.
using UnpackedLinks = std::map<std::string, std::string>;

// The rule for one entry, given the links of the entries before it. Refused:
// absolute paths, "..", special files, hard links out of the bundle or to a
// symbolic link, and symbolic links whose target, followed through the
// links already unpacked, leaves the bundle or goes round in a loop.
tl::expected<EntryPlacement, std::string> place_entry(const PackageEntry& entry, const UnpackedLinks& links);

// Unpacks a gzip-compressed tar archive into `destination` (which must
// exist), dropping the first component of every path and keeping the rwx
// permission bits. Every entry must pass place_entry, writes through links
// are refused, and once the archive is unpacked every link in the tree must
// still resolve inside it; otherwise the whole archive is refused.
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

// Whether `folder`, a package unpacked for `system`, is a whole macOS
// bundle of this application: the marker in Contents/Resources, a
// Contents/Info.plist, and as an executable file the program a restart
// would start (the one that Info.plist names, else `program`, a path inside
// the bundle). The failure says what is missing.
tl::expected<void, std::string> check_unpacked_app_bundle(const std::filesystem::path& folder,
                                                          const std::filesystem::path& program,
                                                          std::string_view system);

// A fresh, private folder under `parent` whose name starts with `prefix`.
tl::expected<std::filesystem::path, std::error_code> make_temp_dir(const std::filesystem::path& parent,
                                                               std::string_view prefix);

}  // namespace wendle::updates
