// Memo commands at 100, 1,000 and 10,000 memos, each beside its floor: the
// same number of bytes written with the same temporary-file, flush and
// rename sequence, measured in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "wendle/commands.h"
#include "wendle/store.h"

namespace wendle {
namespace {

class BenchPaths final : public PathsService {
 public:
  explicit BenchPaths(std::filesystem::path root) : root_(std::move(root)) {}
  std::optional<std::filesystem::path> documents_dir() const override { return root_; }
  std::optional<std::filesystem::path> app_data_dir() const override { return root_ / "data"; }

 private:
  std::filesystem::path root_;
};

class NullClipboard final : public ClipboardService {
 public:
  tl::expected<void, std::string> write_text(const std::string&) override { return {}; }
};

// Korean titles and 200-character contents, like a real board.
MemoList realistic_memos(int n) {
  static const char* kTitles[] = {"회의 메모", "장보기 목록", "프로젝트 아이디어", "자주 쓰는 답장", "주소와 연락처"};
  std::mt19937 rng(42);
  MemoList memos;
  const Timestamp base{std::chrono::seconds{1700000000}};
  for (int i = 0; i < n; ++i) {
    Memo m;
    m.id = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i);
    m.title = std::string(kTitles[i % 5]) + " " + std::to_string(i);
    std::string content;
    while (content.size() < 200 * 3 - 60) content += "안녕하세요 오늘도 좋은 하루 되세요. ";
    m.content = utf8_prefix(content, 200);
    m.color = std::string(kMemoColors[rng() % 10]);
    m.completed = true;
    m.use_count = rng() % 100;
    m.pinned = i % 20 == 0;
    m.sort_order = i;
    m.created_at = base + std::chrono::seconds{i};
    m.updated_at = base + std::chrono::seconds{i} + std::chrono::nanoseconds{123456000};
    memos.push_back(std::move(m));
  }
  order_memos(memos);
  return memos;
}

struct Board {
  std::filesystem::path root;
  BenchPaths paths;
  NullClipboard clipboard;
  AppHandle app;
  MemoState state;
  MemoList memos;
  std::size_t file_bytes = 0;

  explicit Board(int n)
      : root(std::filesystem::temp_directory_path() / ("wendle-bench-" + std::to_string(::getpid()))),
        paths(root) {
    std::filesystem::remove_all(root);
    app.paths = &paths;
    app.clipboard = &clipboard;
    memos = realistic_memos(n);
    if (!finalize_and_store(app, state, memos)) std::abort();
    file_bytes = std::filesystem::file_size(root / "Wendle" / "memos.json");
  }
  ~Board() { std::filesystem::remove_all(root); }

  std::string some_unpinned_id() const {
    for (std::size_t i = memos.size() / 2; i < memos.size(); ++i) {
      if (!memos[i].pinned) return memos[i].id;
    }
    return memos.back().id;
  }
};

template <typename T>
void check(const MemoResult<T>& r, benchmark::State& state) {
  if (!r) state.SkipWithError(r.error().message().c_str());
}

void BM_Floor(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  const std::string bytes(board.file_bytes, 'x');
  FileSystem& fs = default_file_system();
  const auto folder = board.root / "Wendle";
  for (auto _ : state) {
    auto temp = fs.write_new_file_synced(folder, ".floor.", bytes, std::nullopt);
    if (!temp || !fs.rename(*temp, folder / "floor.json")) state.SkipWithError("floor write failed");
    (void)fs.sync_dir(folder);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * board.file_bytes));
}

void BM_LoadMemos(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  for (auto _ : state) check(load_memos(board.app, board.state), state);
}

void BM_SaveMemoUpdate(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  const SaveMemoPayload payload{board.some_unpinned_id(), "바뀐 제목", "바뀐 내용입니다", "sky"};
  for (auto _ : state) check(save_memo(board.app, board.state, payload), state);
}

void BM_CopyMemo(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  const std::string id = board.some_unpinned_id();
  for (auto _ : state) check(copy_memo_to_clipboard(board.app, board.state, id), state);
}

void BM_ReorderMemos(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  std::vector<std::string> forward;
  for (const Memo& m : board.memos) {
    if (!m.pinned) forward.push_back(m.id);
  }
  std::vector<std::string> backward(forward.rbegin(), forward.rend());
  bool flip = false;
  for (auto _ : state) {
    check(reorder_memos(board.app, board.state, flip ? forward : backward), state);
    flip = !flip;
  }
}

void BM_BulkMoveMemos(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  const std::vector<std::string> selection = {board.some_unpinned_id()};
  bool up = true;
  for (auto _ : state) {
    check(bulk_move_memos(board.app, board.state, selection, up ? MoveDirection::Up : MoveDirection::Down), state);
    up = !up;
  }
}

void BM_Decode(benchmark::State& state) {
  const std::string text = encode_memos_pretty(realistic_memos(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto memos = decode_memo_array(text);
    benchmark::DoNotOptimize(memos);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Encode(benchmark::State& state) {
  const MemoList memos = realistic_memos(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = encode_memos_pretty(memos);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

#define SIZES Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Floor)->SIZES;
BENCHMARK(BM_LoadMemos)->SIZES;
BENCHMARK(BM_SaveMemoUpdate)->SIZES;
BENCHMARK(BM_CopyMemo)->SIZES;
BENCHMARK(BM_ReorderMemos)->SIZES;
BENCHMARK(BM_BulkMoveMemos)->SIZES;
BENCHMARK(BM_Decode)->SIZES;
BENCHMARK(BM_Encode)->SIZES;

}  // namespace
}  // namespace wendle

BENCHMARK_MAIN();
