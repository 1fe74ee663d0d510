// What the updater needs from the operating system; one file per system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace wendle::updates::os {

// The running program's own file, or nullopt when the system cannot say.
std::optional<std::filesystem::path> running_executable();

// Whether this copy of the program may replace `bundle`, the folder it runs
// from, with an update built for `system` (target and arch, "linux-x86_64").
// Asked before anything is downloaded: a copy that some other tool
// installed, or one that shares its folder with other programs, is refused
// with the text the user is shown.
tl::expected<void, std::string> may_replace_bundle(const std::filesystem::path& bundle, std::string_view system);

// Whether `folder`, a verified package unpacked for `system`, is a whole
// program folder whose program is `program` (a path inside it). Asked
// before the swap; the failure says what is missing.
tl::expected<void, std::string> check_unpacked_bundle(const std::filesystem::path& folder,
                                                      const std::filesystem::path& program, std::string_view system);

// Removes `bundle` and moves `new_bundle` to its place with administrator
// rights (the system asks the user for them); waits for the outcome. Fails
// with "Failed to move the new app into place" when it cannot be done; the
// installed bundle is then as it was.
tl::expected<void, std::string> privileged_replace(const std::filesystem::path& new_bundle,
                                                   const std::filesystem::path& bundle);

}  // namespace wendle::updates::os
