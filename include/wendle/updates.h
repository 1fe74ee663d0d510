// The update check as the command table sees it.
#pragma once

#include <string>

#include <tl/expected.hpp>

#include "wendle/app.h"

namespace wendle {

// The manual_check_update command: runs the update check in non-silent mode
// on the calling (worker) thread and returns the reply text, or the failure
// text. Does not return when an installed update restarts the application.
tl::expected<std::string, std::string> manual_check_update(const AppHandle& app);

}  // namespace wendle

namespace wendle {

// The start-up check: spawns a detached task on `app.tasks` that runs the
// check in silent mode and writes one line to standard error on failure.
// Returns at once.
void start_startup_update_check(const AppHandle& app);

}  // namespace wendle
