// The update dialogue with the user, shared by the start-up task and the
// manual_check_update command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "updates/updater.h"
#include "wendle/app.h"

namespace wendle::updates {

// The fixed texts of the dialogue, in one place.
namespace text {
inline constexpr const char* kTitle = "업데이트 확인";
inline constexpr const char* kConfirm = "업데이트";
inline constexpr const char* kLater = "나중에";
inline constexpr const char* kUpToDate = "현재 최신 버전을 사용 중입니다.";
inline constexpr const char* kNoNotes = "릴리즈 노트가 제공되지 않았습니다.";
inline constexpr const char* kCurrentVersion = "현재 버전: ";
inline constexpr const char* kNewVersion = "새 버전: ";
inline constexpr const char* kQuestion = "지금 업데이트하시겠습니까?";
inline constexpr const char* kReplyLatest = "최신 버전입니다.";
inline constexpr const char* kReplyFoundSuffix = " 버전 업데이트를 확인했습니다.";
inline constexpr const char* kInitFailed = "업데이터 초기화 실패: ";
inline constexpr const char* kCheckFailed = "업데이트 확인 실패: ";
inline constexpr const char* kDialogFailed = "업데이트 다이얼로그 표시 실패: ";
inline constexpr const char* kInstallFailed = "업데이트 설치 실패: ";
// The progress window between "업데이트" and the restart.
inline constexpr const char* kProgressTitle = "업데이트 설치";
inline constexpr const char* kCancel = "취소";
inline constexpr const char* kDownloading = "업데이트를 내려받는 중입니다…";
inline constexpr const char* kVerifying = "업데이트 파일의 서명을 확인하는 중입니다…";
inline constexpr const char* kInstalling = "업데이트를 설치하는 중입니다…";
}  // namespace text

// The progress window's text while `received` of `total` bytes are in, as
// "업데이트를 내려받는 중입니다… (1.5 MB / 12.0 MB)".
std::string download_progress_text(std::uint64_t received, std::optional<std::uint64_t> total);

struct CheckOutcome {
  enum class Kind { Failed, UpToDate, Declined, Restarted };
  Kind kind = Kind::UpToDate;
  std::string text;  // the failure text, or the declined release's version
};

// The update prompt's message for `update`.
std::string compose_prompt(const std::string& current_version, const AvailableUpdate& update);

// One run of the check. Restarted is seen only when `app.restarter` is a
// stand-in that returns. While the update installs, a progress window shows
// the download, then the verifying and installing steps; cancelling it
// stops the download and counts as "나중에". An exception inside any step
// becomes that step's failure, so the run always ends with an outcome.
//
// One update at a time in the process: from its prompt until it ends, a
// run holds the release it offers. A run that starts or reaches its prompt
// meanwhile shows nothing, installs nothing and ends as Declined with that
// release (so the manual check answers "<version> 버전 업데이트를
// 확인했습니다." and the start-up check stays silent): two prompts both
// answered "업데이트" would otherwise race two installs on one program.
CheckOutcome check_for_updates(const AppHandle& app, bool silent, const UpdaterOverrides& overrides = {});

// manual_check_update's reply for an outcome (Restarted gives "").
tl::expected<std::string, std::string> reply_for(const CheckOutcome& outcome);

// The start-up task's body: one line to standard error on failure.
void run_startup_check(const AppHandle& app, const UpdaterOverrides& overrides = {});

}  // namespace wendle::updates
