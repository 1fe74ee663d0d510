// reorder_memos, bulk_move_memos and the shared reorder step.
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "wendle/commands.h"

namespace wendle {

MemoResult<MemoList> reorder_non_pinned_memos(MemoList memos, const std::vector<std::string>& order_ids) {
  const MemoError invalid{MemoErrorKind::InvalidOrder, {}};
  MemoList result;
  result.reserve(memos.size());
  // A multimap so that a hand-edited file with a repeated id still loses no
  // memo: each occurrence of the id in the order takes the next one.
  std::unordered_multimap<std::string_view, Memo*> unpinned;
  std::unordered_set<std::string_view> unpinned_ids;
  for (Memo& m : memos) {
    if (m.pinned) continue;
    unpinned.emplace(m.id, &m);
    unpinned_ids.insert(m.id);
  }
  if (order_ids.size() != unpinned.size()) return tl::unexpected(invalid);
  const std::unordered_set<std::string_view> distinct(order_ids.begin(), order_ids.end());
  if (distinct.size() != unpinned_ids.size()) return tl::unexpected(invalid);
  for (std::string_view id : unpinned_ids) {
    if (!distinct.contains(id)) return tl::unexpected(invalid);
  }
  for (Memo& m : memos) {
    if (m.pinned) result.push_back(std::move(m));
  }
  std::int64_t position = 0;
  for (const std::string& id : order_ids) {
    auto it = unpinned.find(id);
    if (it == unpinned.end()) return tl::unexpected(invalid);
    Memo* memo = it->second;
    unpinned.erase(it);  // before the move: the key views the memo's id
    memo->sort_order = position++;
    result.push_back(std::move(*memo));
  }
  return result;
}

MemoResult<MemoList> reorder_memos(const AppHandle& app, MemoState& state, const std::vector<std::string>& order_ids) {
  auto memos = load_state_or_disk(app, state);
  if (!memos) return memos;
  auto reordered = reorder_non_pinned_memos(std::move(*memos), order_ids);
  if (!reordered) return reordered;
  return finalize_and_store(app, state, std::move(*reordered));
}

MemoResult<MemoList> bulk_move_memos(const AppHandle& app, MemoState& state, const std::vector<std::string>& ids,
                                     MoveDirection direction) {
  if (ids.empty()) return tl::unexpected(MemoError{MemoErrorKind::NothingSelected, {}});
  auto memos = load_state_or_disk(app, state);
  if (!memos) return memos;
  const std::unordered_set<std::string> selected(ids.begin(), ids.end());
  std::vector<std::string> order;
  for (const Memo& m : *memos) {
    if (m.pinned && selected.contains(m.id)) {
      return tl::unexpected(MemoError{MemoErrorKind::PinnedNotReorderable, {}});
    }
    if (!m.pinned) order.push_back(m.id);
  }
  // One pass in the direction of travel: each selected memo hops over one
  // unselected neighbour, and each step sees the swaps before it, so blocks
  // move together and close up at the edge.
  const std::size_t n = order.size();
  if (direction == MoveDirection::Up) {
    for (std::size_t k = 1; k < n; ++k) {
      if (selected.contains(order[k]) && !selected.contains(order[k - 1])) std::swap(order[k], order[k - 1]);
    }
  } else {
    for (std::size_t k = n; k-- > 1;) {
      if (selected.contains(order[k - 1]) && !selected.contains(order[k])) std::swap(order[k], order[k - 1]);
    }
  }
  auto reordered = reorder_non_pinned_memos(std::move(*memos), order);
  if (!reordered) return reordered;
  return finalize_and_store(app, state, std::move(*reordered));
}

}  // namespace wendle
