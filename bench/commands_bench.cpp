// Memo commands at 100, 1,000 and 10,000 memos, each beside its floor: the
// same number of bytes written with the same temporary-file, flush and
// rename sequence, measured in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "bench_memos.h"
#include "bridge/reply_encoder.h"
#include "wendle/commands.h"
#include "wendle/store.h"

namespace wendle {
namespace {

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

// A reply as the bridge sends it to the page, from the stored list on:
// the command table's reply and the reply encoder's envelope. No command
// runs, so no file is written; two lists alternate, so every reply is a
// change from the one before, as in a run of the program.
Reply reply_of(const SharedMemoList& list) { return Reply::resolve(list); }

void run_replies(benchmark::State& state, const MemoList& first, const MemoList& second) {
  const SharedMemoList lists[2] = {SharedMemoList(first), SharedMemoList(second)};
  platform::ReplyEncoder encoder;
  encoder.encode("page", reply_of(lists[0]));
  std::size_t turn = 1;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string envelope = encoder.encode("page", reply_of(lists[turn++ & 1]));
    bytes = envelope.size();
    benchmark::DoNotOptimize(envelope);
  }
  state.counters["envelope_bytes"] = static_cast<double>(bytes);
}

// A copy: one memo's count and time change.
void BM_ReplyOneChanged(benchmark::State& state) {
  const MemoList before = realistic_memos(static_cast<int>(state.range(0)));
  MemoList after = before;
  Memo& copied = after[after.size() / 2];
  copied.use_count += 1;
  copied.updated_at += std::chrono::seconds{1};
  run_replies(state, before, after);
}

// A bulk move by one place: two memos trade places, so the order changes.
void BM_ReplyMoved(benchmark::State& state) {
  const MemoList before = realistic_memos(static_cast<int>(state.range(0)));
  MemoList after = before;
  std::size_t at = after.size() / 2;
  while (after[at].pinned || after[at + 1].pinned) ++at;
  std::swap(after[at], after[at + 1]);
  std::swap(after[at].sort_order, after[at + 1].sort_order);
  run_replies(state, before, after);
}

// The first list of a page session, which goes whole.
void BM_ReplyWhole(benchmark::State& state) {
  const SharedMemoList list(realistic_memos(static_cast<int>(state.range(0))));
  platform::ReplyEncoder encoder;
  std::size_t session = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string envelope = encoder.encode(std::to_string(++session), reply_of(list));
    bytes = envelope.size();
    benchmark::DoNotOptimize(envelope);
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
BENCHMARK(BM_ReplyOneChanged)->SIZES;
BENCHMARK(BM_ReplyMoved)->SIZES;
BENCHMARK(BM_ReplyWhole)->SIZES;

}  // namespace
}  // namespace wendle

BENCHMARK_MAIN();
