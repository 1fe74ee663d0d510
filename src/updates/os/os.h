// What the updater needs from the operating system; one file per system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace wendle::updates::os {

// The running program's own file, or nullopt when the system cannot say.
std::optional<std::filesystem::path> running_executable();

// Removes `bundle` and moves `new_bundle` to its place with administrator
// rights (the system asks the user for them); waits for the outcome. Fails
// with "Failed to move the new app into place" when it cannot be done.
tl::expected<void, std::string> privileged_replace(const std::filesystem::path& new_bundle,
                                                   const std::filesystem::path& bundle);

}  // namespace wendle::updates::os
