// The user's folders as this operating system reports them. One
// implementation per system (paths_linux.cpp, paths_macos.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wendle/services.h"

namespace wendle::platform {

// Documents folder and per-user data folder; the data folder is named after
// `app_identifier` (e.g. "io.wendle.app").
std::unique_ptr<PathsService> make_paths_service(std::string app_identifier);

// The user's home folder: $HOME when it is absolute, else the account's
// own entry; nullopt when neither names one.
std::optional<std::filesystem::path> home_dir();

// A folder as the system's folder lookup writes it, where a leading "~"
// stands for `home`. nullopt for a relative path, another user's "~name",
// or a "~" path without a home.
std::optional<std::filesystem::path> expand_home(std::string_view path,
                                                 const std::optional<std::filesystem::path>& home);

// The XDG rules behind the Linux lookup, exposed for tests. Variables are
// passed in so that nothing here reads the environment.
struct XdgEnvironment {
  std::optional<std::filesystem::path> home;  // null when no home folder is known
  std::string config_home;                    // $XDG_CONFIG_HOME, empty when unset
  std::string data_home;                      // $XDG_DATA_HOME, empty when unset
};

// XDG_DOCUMENTS_DIR from the text of a user-dirs.dirs file, or nullopt when
// the file does not set it usably (relative path, "$HOME" without a home).
std::optional<std::filesystem::path> parse_xdg_documents_dir(std::string_view user_dirs_text,
                                                             const std::optional<std::filesystem::path>& home);

// The folder holding user-dirs.dirs: $XDG_CONFIG_HOME when absolute, else ~/.config.
std::optional<std::filesystem::path> xdg_config_home(const XdgEnvironment& env);
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::optional<std::filesystem::path> xdg_data_home(const XdgEnvironment& env);

}  // namespace wendle::platform
