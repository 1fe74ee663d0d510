// Where the running copy of the program lives, as far as it decides whether
// that copy can replace itself.
#pragma once

#include <filesystem>

namespace wendle::updates {

// True when `bundle` is a copy the system translocated: an application
// opened, still quarantined, from where it was downloaded runs from a
// randomised read-only folder below an "AppTranslocation" folder, and its
// real place is out of reach.
bool is_translocated(const std::filesystem::path& bundle);

// True when the volume holding `path` is mounted read-only (a disk image, a
// translocated copy); false when it is writable or cannot be asked.
bool on_read_only_volume(const std::filesystem::path& path);

}  // namespace wendle::updates
