// The cached list and the board order.
#include <algorithm>
#include <utility>

#include "wendle/store.h"

namespace wendle {

void order_memos(MemoList& memos) {
  auto before = [](const Memo& a, const Memo& b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.sort_order != b.sort_order) return a.sort_order < b.sort_order;
    if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
    return a.created_at > b.created_at;
  };
  // A stable sort leaves a list that is already in order as it is, so one
  // linear check can stand in for it; the cycle keeps the cache ordered and
  // most commands keep that order, while the sort moves every memo.
  if (!std::is_sorted(memos.begin(), memos.end(), before)) std::stable_sort(memos.begin(), memos.end(), before);
  std::int64_t next[2] = {0, 0};
  for (Memo& m : memos) m.sort_order = next[m.pinned ? 1 : 0]++;
}

SharedMemoList::SharedMemoList() : SharedMemoList(MemoList{}) {}

SharedMemoList::SharedMemoList(MemoList memos) : list_(std::make_shared<const MemoList>(std::move(memos))) {}

SharedMemoList MemoState::current() const {
  std::lock_guard lock(mu_);
  return memos_;
}

SharedMemoList MemoState::set_memos(MemoList memos) {
  SharedMemoList stored(std::move(memos));
  SharedMemoList replaced = stored;
  {
    std::lock_guard lock(mu_);
    std::swap(memos_, replaced);
  }
  // `replaced` now holds the old list, freed here outside the lock.
  return stored;
}

DiskBase MemoState::disk_base() const {
  std::lock_guard lock(mu_);
  return base_;
}

void MemoState::set_disk_base(DiskBase base) {
  std::lock_guard lock(mu_);
  std::swap(base_, base);
}

void MemoState::set_notice(std::optional<StoreNotice> notice) {
  std::lock_guard lock(mu_);
  notice_ = notice;
}

std::optional<StoreNotice> MemoState::take_notice() {
  std::lock_guard lock(mu_);
  return std::exchange(notice_, std::nullopt);
}

}  // namespace wendle
