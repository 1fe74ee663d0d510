// reorder_memos, bulk_move_memos and the shared reorder step.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "wendle/commands.h"

namespace wendle {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// The non-pinned memos of a list by id, for one reorder. A repeated id
// (possible only in a hand-edited file) chains to the next memo with it, so
// every occurrence in an order takes its own memo and none is lost or taken
// twice. One flat table probed in place: a node-based map spent most of a
// large reorder allocating and chasing its nodes.
class UnpinnedIndex {
 public:
  explicit UnpinnedIndex(const MemoList& memos) : memos_(memos), next_same_(memos.size(), kNone) {
    std::size_t unpinned = 0;
    for (const Memo& m : memos) unpinned += m.pinned ? 0 : 1;
    unpinned_ = unpinned;
    // At most half full, so probes stay short.
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(2 * unpinned, 8));
    mask_ = slots - 1;
    first_.assign(slots, kNone);
    next_.assign(slots, kNone);
    // Back to front, so each chain runs in list order.
    for (std::uint32_t i = static_cast<std::uint32_t>(memos.size()); i-- > 0;) {
      if (memos[i].pinned) continue;
      const std::size_t s = find_slot(memos[i].id);
      if (first_[s] == kNone) {
        first_[s] = i;
      } else {
        next_same_[i] = next_[s];
      }
      next_[s] = i;
    }
  }

  std::size_t unpinned() const { return unpinned_; }

  // The position of the next memo with `id` not yet taken, or kNone when
  // there is none (an unknown or pinned id, or one taken too often).
  std::uint32_t take(std::string_view id) {
    const std::size_t s = find_slot(id);
    const std::uint32_t i = next_[s];
    if (i != kNone) next_[s] = next_same_[i];
    return i;
  }

 private:
  // The slot holding `id`, or the empty slot where it would go.
  std::size_t find_slot(std::string_view id) const {
    std::size_t s = std::hash<std::string_view>{}(id) & mask_;
    while (first_[s] != kNone && memos_[first_[s]].id != id) s = (s + 1) & mask_;
    return s;
  }

  const MemoList& memos_;
  std::vector<std::uint32_t> next_same_;
  std::vector<std::uint32_t> first_;  // per slot: the first memo with the slot's id (its key)
  std::vector<std::uint32_t> next_;   // per slot: the next memo with that id not yet taken
  std::size_t mask_ = 0;
  std::size_t unpinned_ = 0;
};

// Checks that `order_ids` is a permutation of the non-pinned ids and gives
// the position in `memos` of each entry. Missing, repeated, pinned and
// unknown ids all fail: the count must match and each entry must take a
// memo not yet taken.
MemoResult<std::vector<std::uint32_t>> pick(const MemoList& memos, const std::vector<std::string>& order_ids) {
  const MemoError invalid{MemoErrorKind::InvalidOrder, {}};
  UnpinnedIndex index(memos);
  if (order_ids.size() != index.unpinned()) return tl::unexpected(invalid);
  std::vector<std::uint32_t> picked;
  picked.reserve(order_ids.size());
  for (const std::string& id : order_ids) {
    const std::uint32_t i = index.take(id);
    if (i == kNone) return tl::unexpected(invalid);
    picked.push_back(i);
  }
  return picked;
}

// The new list: the pinned memos as they are, then the memos at `picked` in
// that order, numbered from 0. `picked` holds each non-pinned position
// exactly once. Each memo is copied once, straight into its new place, so
// the list is laid out in memory in the order it is written out.
MemoList arrange(const MemoList& memos, std::span<const std::uint32_t> picked) {
  MemoList result;
  result.reserve(memos.size());
  for (const Memo& m : memos) {
    if (m.pinned) result.push_back(m);
  }
  std::int64_t position = 0;
  for (std::uint32_t i : picked) {
    result.push_back(memos[i]);
    result.back().sort_order = position++;
  }
  return result;
}

}  // namespace

MemoResult<MemoList> reorder_non_pinned_memos(const MemoList& memos, const std::vector<std::string>& order_ids) {
  auto picked = pick(memos, order_ids);
  if (!picked) return tl::unexpected(picked.error());
  return arrange(memos, *picked);
}

MemoResult<SharedMemoList> reorder_memos(const AppHandle& app, MemoState& state,
                                         const std::vector<std::string>& order_ids) {
  // Read in place: the new list is the working copy.
  auto memos = load_state_or_disk_shared(app, state);
  if (!memos) return tl::unexpected(memos.error());
  auto reordered = reorder_non_pinned_memos(*memos, order_ids);
  if (!reordered) return tl::unexpected(reordered.error());
  return finalize_and_store(app, state, std::move(*reordered));
}

MemoResult<SharedMemoList> bulk_move_memos(const AppHandle& app, MemoState& state,
                                           const std::vector<std::string>& ids, MoveDirection direction) {
  if (ids.empty()) return tl::unexpected(MemoError{MemoErrorKind::NothingSelected, {}});
  // Read in place: the new list is the working copy.
  auto shared = load_state_or_disk_shared(app, state);
  if (!shared) return tl::unexpected(shared.error());
  const MemoList& memos = *shared;
  // The non-pinned memos by position in the list, and one selection lookup
  // per memo. Memos with the same id share their selection, so the moves
  // below never change their order among themselves.
  const std::unordered_set<std::string_view> selected(ids.begin(), ids.end());
  std::vector<std::uint32_t> order;
  order.reserve(memos.size());
  std::vector<char> is_selected(memos.size());
  for (std::uint32_t i = 0; i < memos.size(); ++i) {
    is_selected[i] = selected.contains(memos[i].id);
    if (memos[i].pinned && is_selected[i]) {
      return tl::unexpected(MemoError{MemoErrorKind::PinnedNotReorderable, {}});
    }
    if (!memos[i].pinned) order.push_back(i);
  }
  // One pass in the direction of travel: each selected memo hops over one
  // unselected neighbour, and each step sees the swaps before it, so blocks
  // move together and close up at the edge.
  const std::size_t n = order.size();
  if (direction == MoveDirection::Up) {
    for (std::size_t k = 1; k < n; ++k) {
      if (is_selected[order[k]] && !is_selected[order[k - 1]]) std::swap(order[k], order[k - 1]);
    }
  } else {
    for (std::size_t k = n; k-- > 1;) {
      if (is_selected[order[k - 1]] && !is_selected[order[k]]) std::swap(order[k], order[k - 1]);
    }
  }
  return finalize_and_store(app, state, arrange(memos, order));
}

}  // namespace wendle
