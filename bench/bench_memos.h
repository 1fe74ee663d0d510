// What the benchmarks share: a board of realistic memos and the services a
// command needs, without a window.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "wendle/app.h"
#include "wendle/memo.h"
#include "wendle/services.h"
#include "wendle/store.h"

namespace wendle {

class BenchPaths final : public PathsService {
 public:
  explicit BenchPaths(std::filesystem::path root) : root_(std::move(root)) {}
  std::optional<std::filesystem::path> documents_dir() const override { return root_; }
  // Both folders lie under the one root, so removing that directory clears whatever a command
  // stored.
  std::optional<std::filesystem::path> app_data_dir() const override { return root_ / "data"; }

 private:
  std::filesystem::path root_;
};

class NullClipboard final : public ClipboardService {
 public:
  tl::expected<void, std::string> write_text(const std::string&) override { return {}; }
};

// Korean titles and 200-character contents, like a real board.
inline MemoList realistic_memos(int n) {
  static const char* kTitles[] = {"회의 메모", "장보기 목록", "프로젝트 아이디어", "자주 쓰는 답장", "주소와 연락처"};
  // The fixed seed gives the same colours and use counts in each run, so timings compare like with
  // like.
  std::mt19937 rng(42);
  MemoList memos;
  const Timestamp base{std::chrono::seconds{1700000000}};
  for (int i = 0; i < n; ++i) {
    Memo m;
    // The twelve-digit base keeps the last group at twelve digits without padding: memo 7 ends in
    // 100000000007.
    m.id = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i);
    m.title = std::string(kTitles[i % 5]) + " " + std::to_string(i);
    // The sentence is 21 characters in 51 bytes, so the loop stops after 11 copies, at 561 bytes
    // and 231 characters, enough for the cut to 200 below.
    std::string content;
    while (content.size() < 200 * 3 - 60) content += "안녕하세요 오늘도 좋은 하루 되세요. ";
    m.content = utf8_prefix(content, 200);
    m.color = std::string(kMemoColors[rng() % 10]);
    m.completed = true;
    m.use_count = rng() % 100;
    // Memos 0, 20, 40 and so on are pinned, one in twenty.
    m.pinned = i % 20 == 0;
    m.sort_order = i;
    m.created_at = base + std::chrono::seconds{i};
    m.updated_at = base + std::chrono::seconds{i} + std::chrono::nanoseconds{123456000};
    memos.push_back(std::move(m));
  }
  order_memos(memos);
  return memos;
}

}  // namespace wendle
