// The application handle: a copyable, non-owning reference to the running
// application through which commands reach its services. Whoever builds it
// (the desktop shell, the development server, a test) owns the services and
// keeps them alive for as long as any copy of the handle is in use.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "wendle/file_system.h"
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
  // File layer for the store; null means the operating system's.
  FileSystem* fs = nullptr;
  // Current UTC time; read once per command. Empty means the system clock.
  std::function<Timestamp()> clock;
  // The application's own version, a semantic-version text.
  std::string version;
  UpdaterConfig updater;

  Timestamp now() const;
  FileSystem& files() const { return fs ? *fs : default_file_system(); }
};

}  // namespace wendle
