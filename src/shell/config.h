// The program's fixed configuration: identity, the one window, the page
// and the permission table. Built into the program; nothing here is read
// from a file or the environment.
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace wendle {

inline constexpr std::string_view kProductName = "Wendle";
inline constexpr std::string_view kAppIdentifier = "io.wendle.app";
inline constexpr std::string_view kMainWindowLabel = "main";

platform::AppIdentity app_identity();
platform::WindowDefinition main_window_definition();
// Grants the main window's page the shell operations it may call: the
// application and window queries, event subscriptions, the maximize toggle
// and setting the inner size. Moving the window, changing its title and
// every clipboard, dialog or updater operation stay refused.
platform::PermissionTable permission_table();

// The application context: the configuration above plus the embedded page
// files. Throws only if the program itself is broken (e.g. a page table
// without /index.html).
platform::ShellContext build_application_context();

}  // namespace wendle
