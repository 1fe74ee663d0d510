// The program's start-up and life: assembles the application on the window
// shell and runs it until the window is closed.
#pragma once

#include "platform/shell.h"
#include "wendle/app.h"

namespace wendle {

// Runs the program; the result is the process's exit status: 0 after the
// window was closed, 101 after a fatal start-up failure (its message is
// on standard error by then).
int run(int argc, char** argv);

// Called once by the shell right after the main window opened: starts the
// start-up update check as a detached task and returns at once.
void setup_hook(const AppHandle& app);

// Builds the application context on a thread with an 8 MiB stack and waits
// for it. On failure prints the fatal message and returns nullopt.
std::optional<platform::ShellContext> build_context_on_large_stack();

}  // namespace wendle
