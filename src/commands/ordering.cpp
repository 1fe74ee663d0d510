// reorder_memos, bulk_move_memos and the shared reorder step.
#include <span>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include "wendle/commands.h"

namespace wendle {

namespace {

// The reorder step over ids held as views. Positions are worked out from
// lookups alone before any memo moves, so no view ever outlives its text.
MemoResult<MemoList> reorder_by(MemoList memos, std::span<const std::string_view> order_ids) {
  const MemoError invalid{MemoErrorKind::InvalidOrder, {}};
  // Each non-pinned id maps to its memo; a repeated id (possible only in a
  // hand-edited file) chains to the next memo with it, so every occurrence
  // in the order takes its own memo and none is lost or taken twice.
  constexpr std::uint32_t kNone = UINT32_MAX;
  std::unordered_map<std::string_view, std::uint32_t> first;
  first.reserve(memos.size());
  std::vector<std::uint32_t> next_same(memos.size(), kNone);
  std::size_t unpinned = 0;
  for (std::uint32_t i = static_cast<std::uint32_t>(memos.size()); i-- > 0;) {
    if (memos[i].pinned) continue;
    ++unpinned;
    auto [it, fresh] = first.try_emplace(memos[i].id, i);
    if (!fresh) next_same[i] = std::exchange(it->second, i);
  }
  // A permutation of the non-pinned ids: as many entries as memos, and each
  // entry takes a memo not yet taken. Missing, repeated, pinned and unknown
  // ids all fail one of the two.
  if (order_ids.size() != unpinned) return tl::unexpected(invalid);
  std::vector<std::uint32_t> picked;
  picked.reserve(order_ids.size());
  for (std::string_view id : order_ids) {
    auto it = first.find(id);
    if (it == first.end() || it->second == kNone) return tl::unexpected(invalid);
    picked.push_back(it->second);
    it->second = next_same[it->second];
  }

  MemoList result;
  result.reserve(memos.size());
  for (Memo& m : memos) {
    if (m.pinned) result.push_back(std::move(m));
  }
  std::int64_t position = 0;
  for (std::uint32_t i : picked) {
    memos[i].sort_order = position++;
    result.push_back(std::move(memos[i]));
  }
  return result;
}

}  // namespace

MemoResult<MemoList> reorder_non_pinned_memos(MemoList memos, const std::vector<std::string>& order_ids) {
  const std::vector<std::string_view> views(order_ids.begin(), order_ids.end());
  return reorder_by(std::move(memos), views);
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
  const std::unordered_set<std::string_view> selected(ids.begin(), ids.end());
  std::vector<std::string_view> order;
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
  // The order views the working list's ids. Moving the list hands over its
  // buffer, so the memos (and the views) stay where they are until
  // reorder_by has read them all.
  auto reordered = reorder_by(std::move(*memos), order);
  if (!reordered) return reordered;
  return finalize_and_store(app, state, std::move(*reordered));
}

}  // namespace wendle
