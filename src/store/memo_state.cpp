// The cached list, the board order and the store cycle.
#include <algorithm>

#include "wendle/store.h"

namespace wendle {

void order_memos(MemoList& memos) {
  std::stable_sort(memos.begin(), memos.end(), [](const Memo& a, const Memo& b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.sort_order != b.sort_order) return a.sort_order < b.sort_order;
    if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
    return a.created_at > b.created_at;
  });
  std::int64_t next[2] = {0, 0};
  for (Memo& m : memos) m.sort_order = next[m.pinned ? 1 : 0]++;
}

MemoList MemoState::snapshot() const {
  std::lock_guard lock(mu_);
  return memos_;
}

MemoList MemoState::set_memos(MemoList memos) {
  {
    std::lock_guard lock(mu_);
    memos_ = memos;
  }
  return memos;
}

MemoResult<MemoList> load_state_or_disk(const AppHandle& app, const MemoState& state) {
  MemoList cached = state.snapshot();
  if (!cached.empty()) return cached;
  return read_memos(app);
}

MemoResult<MemoList> finalize_and_store(const AppHandle& app, MemoState& state, MemoList memos) {
  order_memos(memos);
  if (auto stored = persist_memos(app, memos); !stored) return tl::unexpected(stored.error());
  return state.set_memos(std::move(memos));
}

MemoResult<MemoList> load_memos(const AppHandle& app, MemoState& state) {
  auto memos = read_memos(app);
  if (!memos) return memos;
  return state.set_memos(std::move(*memos));
}

}  // namespace wendle
