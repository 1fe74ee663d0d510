// How a restart starts the program again. Kept apart from the toolkit so
// the rules are testable on every system; each system's shell file picks
// the form it uses.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wendle::platform {

// The application bundle that `executable` is the program of: the folder
// ending in ".app" when the executable sits in its Contents/MacOS folder;
// nullopt otherwise.
std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& executable);

// The executable started directly with `args`.
std::vector<std::string> direct_command(const std::filesystem::path& executable, const std::vector<std::string>& args);

// `bundle` started as an application by the system's launcher: a new
// instance even while this one is still running, with `args` passed on.
std::vector<std::string> open_bundle_command(const std::filesystem::path& bundle, const std::vector<std::string>& args);

}  // namespace wendle::platform
