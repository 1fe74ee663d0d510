// The update check: asks the update server for a newer signed release,
// tells the user through the dialog service, installs the release when the
// user agrees and restarts the application.
#pragma once

#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "wendle/app.h"

namespace wendle {

// The manual_check_update command: runs the update check in non-silent mode
// on the calling (worker) thread and returns the reply text, or the failure
// text. It returns only after every message box of the run was closed.
// Does not return when an installed update restarts the application through
// a real Restarter; with a stand-in whose restart returns, the reply is the
// empty text.
tl::expected<std::string, std::string> manual_check_update(const AppHandle& app);

// The start-up check: spawns a detached task on `app.tasks` that runs the
// check in silent mode and writes one line to standard error on failure.
// Returns at once.
void start_startup_update_check(const AppHandle& app);

// Called on a check's own thread each time the last running check (the
// start-up one or a manual one) has ended: where what only the checks use
// can be let go. Set once, before the first check starts.
void on_update_checks_done(std::function<void()> hook);

}  // namespace wendle
