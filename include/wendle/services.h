// Platform services the portable core calls through. The desktop shell
// provides the real ones (src/platform/), the development server and the
// tests provide stand-ins. Core code never includes a GUI header; it only
// sees these interfaces.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace wendle {

// Locates the user's folders. Lookups create nothing.
class PathsService {
 public:
  virtual ~PathsService() = default;
  // The user's Documents folder, or nullopt when the platform reports none.
  virtual std::optional<std::filesystem::path> documents_dir() const = 0;
  // The application's per-user data folder (only the legacy memo file lives
  // there), or nullopt when it cannot be resolved.
  virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
};

// Writes plain text to the system clipboard, replacing what it held.
// Failure carries the platform's own error text (shown after a Korean prefix).
class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual tl::expected<void, std::string> write_text(const std::string& utf8) = 0;
};

// A window that shows how far a long task has come, with a cancel button.
// Every call comes from the worker thread doing the task; the window closes
// when the object is destroyed.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // Shows `text` and, when known, how far the task is (0 to 100). False once
  // the user has pressed cancel.
  virtual bool update(const std::string& text, std::optional<int> percent) = 0;
  // The task can no longer be stopped: the cancel button goes.
  virtual void disable_cancel() = 0;
};

// Native message boxes. Both calls are made from worker threads: the box is
// shown on the main thread and the caller blocks until the user answers,
// while the main thread's event loop keeps running. A box that cannot be
// shown to completion reports the reason as text.
class DialogService {
 public:
  virtual ~DialogService() = default;
  // A message box with the system's single default button.
  virtual tl::expected<void, std::string> message(const std::string& title,
                                                  const std::string& text) = 0;
  // A box with a confirm and a cancel button. true only when the confirm
  // button was pressed; closing the box any other way is false.
  virtual tl::expected<bool, std::string> confirm(const std::string& title,
                                                  const std::string& text,
                                                  const std::string& confirm_label,
                                                  const std::string& cancel_label) = 0;
  // Opens a progress window, or gives nullptr when there is none to show
  // (the task then runs without one, as it does here by default).
  virtual std::unique_ptr<ProgressWindow> progress(const std::string& title, const std::string& cancel_label) {
    (void)title;
    (void)cancel_label;
    return nullptr;
  }
};

// Runs work off the main thread (the shell's worker pool). Tasks are
// detached: nobody joins them.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// Restarts the application from the given executable with the arguments the
// running process was started with, then ends this process with status 0.
// A stand-in used in tests may return instead of ending the process.
class Restarter {
 public:
  virtual ~Restarter() = default;
  virtual void restart(const std::filesystem::path& executable) = 0;
};

}  // namespace wendle
