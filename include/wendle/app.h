// The application handle: a copyable, non-owning reference to the running
// application through which commands reach its services. Whoever builds it
// (the desktop shell, the development server, a test) owns the services and
// keeps them alive for as long as any copy of the handle is in use.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "wendle/services.h"
#include "wendle/updater_config.h"

namespace wendle {

// UTC instant with nanosecond resolution.
using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

struct AppHandle {
  PathsService* paths = nullptr;
  ClipboardService* clipboard = nullptr;
  DialogService* dialogs = nullptr;
  TaskRunner* tasks = nullptr;
  Restarter* restarter = nullptr;
  // Current UTC time; read once per command. Empty means the system clock.
  std::function<Timestamp()> clock;
  // The application's own version, a semantic-version text.
  std::string version;
  UpdaterConfig updater;

  Timestamp now() const;
};

}  // namespace wendle
