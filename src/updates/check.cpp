#include "updates/check.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

#include "wendle/updates.h"

namespace wendle::updates {
namespace {

CheckOutcome failed(const char* prefix, const std::string& description) {
  return {CheckOutcome::Kind::Failed, prefix + description};
}

}  // namespace

std::string compose_prompt(const std::string& current_version, const AvailableUpdate& update) {
  std::string message = text::kCurrentVersion + current_version + "\n" + text::kNewVersion + update.version + "\n\n";
  message += update.notes ? *update.notes : std::string(text::kNoNotes);
  message += "\n\n";
  message += text::kQuestion;
  return message;
}

std::string download_progress_text(std::uint64_t received, std::optional<std::uint64_t> total) {
  const auto megabytes = [](std::uint64_t bytes) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return std::string(out);
  };
  std::string text = std::string(text::kDownloading) + " (" + megabytes(received);
  if (total) text += " / " + megabytes(*total);
  return text + ")";
}

namespace {

// Runs one step; an exception thrown inside it is that step's failure.
template <typename Step>
auto guarded(const char* prefix, Step&& step) -> tl::expected<std::invoke_result_t<Step>, CheckOutcome> {
  try {
    return step();
  } catch (const std::exception& e) {
    return tl::unexpected(failed(prefix, e.what()));
  } catch (...) {
    return tl::unexpected(failed(prefix, "unknown error"));
  }
}

// The release a run is prompting for or installing; empty when none is.
class UpdateInProgress {
 public:
  // The release in progress, if any.
  static std::optional<std::string> current() {
    std::lock_guard lock(mutex_);
    return version_;
  }

  // Claims the process's one update for `version`; the release already in
  // progress when another run holds it.
  static std::optional<std::string> claim(const std::string& version) {
    std::lock_guard lock(mutex_);
    if (version_) return version_;
    version_ = version;
    return std::nullopt;
  }

  static void release() {
    std::lock_guard lock(mutex_);
    version_.reset();
  }

 private:
  static inline std::mutex mutex_;
  static inline std::optional<std::string> version_;
};

// How many checks run now, and what runs when the last one ends.
class RunningChecks {
 public:
  static void set_hook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  // Counts one run for as long as it lives.
  struct Run {
    Run() {
      std::lock_guard lock(mutex_);
      ++running_;
    }
    ~Run() {
      std::function<void()> hook;
      {
        std::lock_guard lock(mutex_);
        if (--running_ == 0) hook = hook_;
      }
      if (!hook) return;
      // Thrown out of this destructor, anything would end the process.
      try {
        hook();
      } catch (...) {
      }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
  };

 private:
  static inline std::mutex mutex_;
  static inline int running_ = 0;
  static inline std::function<void()> hook_;
};

// Holds the claim until the run ends, however it ends.
struct ClaimedUpdate {
  ~ClaimedUpdate() { UpdateInProgress::release(); }
};

// Installs `update` with a progress window when the dialog service has one.
// nullopt: installed; otherwise the outcome to report.
std::optional<CheckOutcome> install_with_progress(const AppHandle& app, const Updater& updater,
                                                  const AvailableUpdate& update) {
  std::unique_ptr<ProgressWindow> window = app.dialogs->progress(text::kProgressTitle, text::kCancel);
  std::uint64_t received = 0;
  bool cancelled = false;
  const auto on_chunk = [&](std::size_t size, std::optional<std::uint64_t> total) {
    received += size;
    if (!window) return true;
    std::optional<int> percent;
    if (total && *total > 0) percent = static_cast<int>(std::min<std::uint64_t>(100, received * 100 / *total));
    cancelled = !window->update(download_progress_text(received, total), percent);
    return !cancelled;
  };
  const auto on_finished = [&] {
    if (!window) return;
    window->disable_cancel();
    window->update(text::kVerifying, std::nullopt);
  };
  const auto on_verified = [&] {
    if (window) window->update(text::kInstalling, std::nullopt);
  };
  auto installed = install_update(updater, update, on_chunk, on_finished, on_verified);
  window.reset();
  // A cancelled download changed nothing: the same as "나중에".
  if (cancelled) return CheckOutcome{CheckOutcome::Kind::Declined, update.version};
  if (!installed) return failed(text::kInstallFailed, installed.error());
  return std::nullopt;
}

}  // namespace

CheckOutcome check_for_updates(const AppHandle& app, bool silent, const UpdaterOverrides& overrides) {
  // Another run prompts or installs: nothing to ask the server either.
  if (auto busy = UpdateInProgress::current()) return {CheckOutcome::Kind::Declined, *busy};

  auto updater = guarded(text::kInitFailed, [&] { return open_updater(app, overrides); });
  if (!updater) return updater.error();
  if (!*updater) return failed(text::kInitFailed, updater->error());

  auto found = guarded(text::kCheckFailed, [&] { return find_update(**updater); });
  if (!found) return found.error();
  if (!*found) return failed(text::kCheckFailed, found->error());

  if (!**found) {
    if (!silent && app.dialogs) {
      // A notice that cannot be shown changes nothing about the outcome.
      (void)guarded(text::kDialogFailed, [&] { return app.dialogs->message(text::kTitle, text::kUpToDate); });
    }
    return {CheckOutcome::Kind::UpToDate, {}};
  }

  const AvailableUpdate& update = ***found;
  if (!app.dialogs) return failed(text::kDialogFailed, "no dialog service is available");
  // Two runs may have passed the first look together; only one prompts.
  if (auto busy = UpdateInProgress::claim(update.version)) return {CheckOutcome::Kind::Declined, *busy};
  const ClaimedUpdate claimed;
  auto answer = guarded(text::kDialogFailed, [&] {
    return app.dialogs->confirm(text::kTitle, compose_prompt(update.current_version, update), text::kConfirm,
                                text::kLater);
  });
  if (!answer) return answer.error();
  if (!*answer) return failed(text::kDialogFailed, answer->error());
  if (!**answer) return {CheckOutcome::Kind::Declined, update.version};

  auto installed = guarded(text::kInstallFailed, [&] { return install_with_progress(app, **updater, update); });
  if (!installed) return installed.error();
  if (*installed) return **installed;

  if (!app.restarter) return failed(text::kInstallFailed, "the application cannot restart itself");
  app.restarter->restart(restart_target(**updater));
  return {CheckOutcome::Kind::Restarted, {}};
}

tl::expected<std::string, std::string> reply_for(const CheckOutcome& outcome) {
  switch (outcome.kind) {
    case CheckOutcome::Kind::Failed: return tl::unexpected(outcome.text);
    case CheckOutcome::Kind::UpToDate: return std::string(text::kReplyLatest);
    case CheckOutcome::Kind::Declined: return outcome.text + text::kReplyFoundSuffix;
    case CheckOutcome::Kind::Restarted: return std::string();
  }
  return std::string();
}

void run_startup_check(const AppHandle& app, const UpdaterOverrides& overrides) {
  // Counted until the line is out, so the letting go comes after it.
  const RunningChecks::Run counted;
  const CheckOutcome outcome = check_for_updates(app, true, overrides);
  if (outcome.kind != CheckOutcome::Kind::Failed) return;
  // One write, so the line is never interleaved with other output.
  const std::string line = outcome.text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace wendle::updates

namespace wendle {

tl::expected<std::string, std::string> manual_check_update(const AppHandle& app) {
  const updates::RunningChecks::Run counted;
  return updates::reply_for(updates::check_for_updates(app, false));
}

void on_update_checks_done(std::function<void()> hook) { updates::RunningChecks::set_hook(std::move(hook)); }

void start_startup_update_check(const AppHandle& app) {
  if (!app.tasks) return;
  AppHandle copy = app;
  app.tasks->spawn([copy] { updates::run_startup_check(copy); });
}

}  // namespace wendle
