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
  std::optional<ReadAhead> stale;
  {
    std::lock_guard lock(mu_);
    std::swap(base_, base);
    if (base_.known) std::swap(stale, read_ahead_);
  }
  // `base` and `stale` are freed here, outside the lock.
}

void MemoState::begin_read_ahead() {
  std::lock_guard lock(mu_);
  reading_ahead_ = true;
}

void MemoState::finish_read_ahead(std::optional<ReadAhead> read) {
  {
    std::lock_guard lock(mu_);
    reading_ahead_ = false;
    if (!base_.known) std::swap(read_ahead_, read);
  }
  read_ahead_done_.notify_all();
}

std::optional<ReadAhead> MemoState::take_read_ahead() {
  std::unique_lock lock(mu_);
  read_ahead_done_.wait(lock, [this] { return !reading_ahead_; });
  return std::exchange(read_ahead_, std::nullopt);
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
