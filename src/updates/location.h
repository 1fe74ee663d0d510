// Where the running copy of the program lives, as far as it decides whether
// that copy can replace itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace wendle::updates {

// True when `bundle` is a copy the system translocated: an application
// opened, still quarantined, from where it was downloaded runs from a
// randomised read-only folder below an "AppTranslocation" folder, and its
// real place is out of reach.
bool is_translocated(const std::filesystem::path& bundle);

// True when the volume holding `path` is mounted read-only (a disk image, a
// translocated copy); false when it is writable or cannot be asked.
bool on_read_only_volume(const std::filesystem::path& path);

// Whether an update may replace the program folder whose marker lies in
// `folder` (on Linux the program folder itself), built for `system`, where
// it is. Asked before anything is downloaded. A folder without the marker
// of this application and `system` is refused as not a folder of its own;
// one whose marker names a package manager is refused with a text that
// sends the user to that package manager, which owns every file of it.
tl::expected<void, std::string> may_replace_program_folder(const std::filesystem::path& folder,
                                                           std::string_view system);

// Whether an update may replace the macOS application bundle `bundle`,
// built for `system`, where it is; `read_only_volume` is what
// on_read_only_volume says about it. Asked before anything is downloaded.
// A translocated copy, or one on a read-only volume, is refused with a text
// that asks the user to move Wendle to the Applications folder: neither
// place can be written, not even by an administrator. A bundle without the
// marker of this application and `system` in Contents/Resources is refused
// as not a folder of its own, and one whose marker names a package manager
// as that manager's.
tl::expected<void, std::string> may_replace_app_bundle(const std::filesystem::path& bundle, std::string_view system,
                                                       bool read_only_volume);

}  // namespace wendle::updates
