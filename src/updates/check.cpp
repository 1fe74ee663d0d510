#include "updates/check.h"

#include <cstdio>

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

CheckOutcome check_for_updates(const AppHandle& app, bool silent, const UpdaterOverrides& overrides) {
  auto updater = open_updater(app, overrides);
  if (!updater) return failed(text::kInitFailed, updater.error());

  auto found = find_update(*updater);
  if (!found) return failed(text::kCheckFailed, found.error());

  if (!*found) {
    if (!silent && app.dialogs) {
      // A notice that cannot be shown changes nothing about the outcome.
      (void)app.dialogs->message(text::kTitle, text::kUpToDate);
    }
    return {CheckOutcome::Kind::UpToDate, {}};
  }

  const AvailableUpdate& update = **found;
  if (!app.dialogs) return failed(text::kDialogFailed, "no dialog service is available");
  auto answer = app.dialogs->confirm(text::kTitle, compose_prompt(update.current_version, update), text::kConfirm, text::kLater);
  if (!answer) return failed(text::kDialogFailed, answer.error());
  if (!*answer) return {CheckOutcome::Kind::Declined, update.version};

  auto installed = install_update(*updater, update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  if (!installed) return failed(text::kInstallFailed, installed.error());

  if (!app.restarter) return failed(text::kInstallFailed, "the application cannot restart itself");
  app.restarter->restart(restart_target(*updater));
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
  return updates::reply_for(updates::check_for_updates(app, false));
}

void start_startup_update_check(const AppHandle& app) {
  if (!app.tasks) return;
  AppHandle copy = app;
  app.tasks->spawn([copy] { updates::run_startup_check(copy); });
}

}  // namespace wendle
