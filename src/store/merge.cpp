// Merging two versions of the memo list by id.
#include <unordered_map>
#include <unordered_set>

#include "wendle/store.h"

namespace wendle {
namespace {

using Index = std::unordered_map<std::string_view, const Memo*>;

Index index_of(const MemoList& memos) {
  Index index;
  index.reserve(memos.size());
  // With a repeated id the first memo stands for it, as on the board.
  for (const Memo& m : memos) index.emplace(m.id, &m);
  return index;
}

const Memo* find(const Index& index, std::string_view id) {
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

// The place in the board is not part of what a memo says: every insert or
// move renumbers its neighbours, which must not count as editing them.
bool same_memo(const Memo& a, const Memo& b) {
  return a.id == b.id && a.title == b.title && a.content == b.content && a.color == b.color &&
         a.completed == b.completed && a.use_count == b.use_count && a.pinned == b.pinned &&
         a.created_at == b.created_at && a.updated_at == b.updated_at;
}

const Memo& later(const Memo& mine, const Memo& theirs) {
  return theirs.updated_at > mine.updated_at ? theirs : mine;
}

std::uint64_t uses_added(const Memo& side, const Memo& base) {
  return side.use_count > base.use_count ? side.use_count - base.use_count : 0;
}

// The memo that survives for one id, or null when it is deleted.
std::optional<Memo> decide(const Memo* base, const Memo* mine, const Memo* theirs, bool have_base) {
  if (!have_base || !base) {
    // Added on one side or both (or no base at all): nothing is deleted.
    if (mine && theirs) return later(*mine, *theirs);
    return mine ? *mine : *theirs;
  }
  if (mine && theirs) {
    const bool mine_changed = !same_memo(*mine, *base);
    const bool theirs_changed = !same_memo(*theirs, *base);
    if (!theirs_changed) return *mine;
    if (!mine_changed) return *theirs;
    Memo merged = later(*mine, *theirs);
    merged.use_count = base->use_count + uses_added(*mine, *base) + uses_added(*theirs, *base);
    return merged;
  }
  // Deleted on one side: an edit on the other outlives the delete.
  const Memo* kept = mine ? mine : theirs;
  if (kept && !same_memo(*kept, *base)) return *kept;
  return std::nullopt;
}

// True when `side` holds the memos it shares with `base` in another order.
bool reordered(const MemoList& base, const Index& side_index, const MemoList& side, const Index& base_index) {
  auto b = base.begin();
  for (const Memo& m : side) {
    if (!find(base_index, m.id)) continue;
    while (b != base.end() && !find(side_index, b->id)) ++b;
    if (b == base.end() || b->id != m.id) return true;
    ++b;
  }
  return false;
}

}  // namespace

MemoList merge_memos(const MemoList* base, const MemoList& mine, const MemoList& theirs) {
  static const MemoList kNone;
  const MemoList& base_list = base ? *base : kNone;
  const Index base_index = index_of(base_list);
  const Index mine_index = index_of(mine);
  const Index theirs_index = index_of(theirs);

  const bool theirs_lead =
      base && !reordered(base_list, mine_index, mine, base_index) && reordered(base_list, theirs_index, theirs, base_index);
  const MemoList& lead = theirs_lead ? theirs : mine;
  const MemoList& other = theirs_lead ? mine : theirs;
  const Index& lead_index = theirs_lead ? theirs_index : mine_index;

  auto decided = [&](std::string_view id) {
    return decide(find(base_index, id), find(mine_index, id), find(theirs_index, id), base != nullptr);
  };

  // The other side's own memos go after the nearest memo before them that
  // the lead side holds too (or first, when there is none).
  std::unordered_map<std::string_view, std::vector<std::string_view>> after;
  std::vector<std::string_view> first;
  std::string_view anchor;
  for (const Memo& m : other) {
    if (find(lead_index, m.id)) {
      anchor = m.id;
      continue;
    }
    (anchor.empty() ? first : after[anchor]).push_back(m.id);
  }

  MemoList merged;
  merged.reserve(mine.size() + theirs.size());
  std::unordered_set<std::string_view> placed;
  auto place = [&](std::string_view id) {
    if (!placed.insert(id).second) return;
    if (auto memo = decided(id)) merged.push_back(std::move(*memo));
  };
  for (std::string_view id : first) place(id);
  for (const Memo& m : lead) {
    place(m.id);
    if (auto it = after.find(m.id); it != after.end()) {
      for (std::string_view id : it->second) place(id);
    }
  }

  // The merged order is the board order: number each block along it.
  std::int64_t next[2] = {0, 0};
  for (Memo& m : merged) m.sort_order = next[m.pinned ? 1 : 0]++;
  order_memos(merged);
  return merged;
}

}  // namespace wendle
