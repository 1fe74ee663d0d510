// Placeholder until the update check lands: every check fails plainly.
#include "wendle/updates.h"

namespace wendle {

tl::expected<std::string, std::string> manual_check_update(const AppHandle&) {
  return tl::unexpected(std::string("업데이터 초기화 실패: not available in this build"));
}

void start_startup_update_check(const AppHandle&) {}

}  // namespace wendle
