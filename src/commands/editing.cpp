// save_memo, copy_memo_to_clipboard, toggle_pin, delete_memos, restore_memos.
#include <algorithm>
#include <unordered_set>

#include <sodium.h>

#include "wendle/commands.h"

namespace wendle {
namespace {

MemoError error(MemoErrorKind kind) { return {kind, {}}; }

Memo* find_memo(MemoList& memos, const std::string& id) {
  auto it = std::find_if(memos.begin(), memos.end(), [&](const Memo& m) { return m.id == id; });
  return it == memos.end() ? nullptr : &*it;
}

// One past the largest position in the block (pinned or not), 0 when empty.
std::int64_t next_position(const MemoList& memos, bool pinned) {
  std::int64_t next = 0;
  for (const Memo& m : memos) {
    if (m.pinned == pinned) next = std::max(next, m.sort_order + 1);
  }
  return next;
}

// A version 4 UUID, lower-case hyphenated, from the system's secure source.
std::string new_uuid_v4() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0F]);
  }
  return out;
}

}  // namespace

MemoResult<SharedMemoList> save_memo(const AppHandle& app, MemoState& state, const SaveMemoPayload& payload) {
  auto memos = load_state_or_disk(app, state);
  if (!memos) return tl::unexpected(memos.error());
  std::string title = trim_unicode(payload.title);
  if (title.empty()) return tl::unexpected(error(MemoErrorKind::EmptyTitle));
  std::string content = trim_unicode(payload.content);
  if (content.empty()) return tl::unexpected(error(MemoErrorKind::EmptyContent));
  const Timestamp now = app.now();

  if (!payload.id) {
    Memo memo;
    memo.id = new_uuid_v4();
    memo.title = std::move(title);
    memo.content = std::move(content);
    memo.color = normalize_color(payload.color);
    memo.completed = true;
    memo.sort_order = next_position(*memos, false);
    memo.created_at = now;
    memo.updated_at = now;
    memos->push_back(std::move(memo));
  } else {
    Memo* memo = find_memo(*memos, *payload.id);
    if (!memo) return tl::unexpected(error(MemoErrorKind::MemoNotFound));
    memo->title = std::move(title);
    memo->content = std::move(content);
    memo->color = normalize_color(payload.color);
    memo->completed = true;
    memo->updated_at = now;
  }
  return finalize_and_store(app, state, std::move(*memos));
}

MemoResult<SharedMemoList> copy_memo_to_clipboard(const AppHandle& app, MemoState& state, const std::string& id) {
  auto memos = load_state_or_disk(app, state);
  if (!memos) return tl::unexpected(memos.error());
  Memo* memo = find_memo(*memos, id);
  if (!memo) return tl::unexpected(error(MemoErrorKind::MemoNotFound));
  if (!memo->completed) return tl::unexpected(error(MemoErrorKind::EmptyContent));
  if (!app.clipboard) return tl::unexpected(MemoError{MemoErrorKind::Clipboard, "no clipboard available"});
  if (auto written = app.clipboard->write_text(memo->content); !written) {
    return tl::unexpected(MemoError{MemoErrorKind::Clipboard, written.error()});
  }
  memo->use_count += 1;
  memo->updated_at = app.now();
  return finalize_and_store(app, state, std::move(*memos));
}

MemoResult<SharedMemoList> toggle_pin(const AppHandle& app, MemoState& state, const std::string& id) {
  auto memos = load_state_or_disk(app, state);
  if (!memos) return tl::unexpected(memos.error());
  Memo* memo = find_memo(*memos, id);
  if (!memo) return tl::unexpected(error(MemoErrorKind::MemoNotFound));
  memo->pinned = !memo->pinned;
  memo->updated_at = app.now();
  // The memo counts in its new block with its old position, then goes last.
  memo->sort_order = next_position(*memos, memo->pinned);
  return finalize_and_store(app, state, std::move(*memos));
}

MemoResult<SharedMemoList> delete_memos(const AppHandle& app, MemoState& state, const std::vector<std::string>& ids) {
  if (ids.empty()) return tl::unexpected(error(MemoErrorKind::NothingSelected));
  auto memos = load_state_or_disk(app, state);
  if (!memos) return tl::unexpected(memos.error());
  const std::unordered_set<std::string> doomed(ids.begin(), ids.end());
  std::erase_if(*memos, [&](const Memo& m) { return doomed.contains(m.id); });
  return finalize_and_store(app, state, std::move(*memos));
}

MemoResult<SharedMemoList> restore_memos(const AppHandle& app, MemoState& state, const MemoList& memos) {
  if (memos.empty()) return tl::unexpected(error(MemoErrorKind::NothingSelected));
  auto current = load_state_or_disk(app, state);
  if (!current) return tl::unexpected(current.error());
  std::unordered_set<std::string> ids;
  for (const Memo& m : *current) ids.insert(m.id);
  for (const Memo& m : memos) {
    if (!ids.insert(m.id).second) return tl::unexpected(error(MemoErrorKind::MemoExists));
  }

  // The list is in board order, so each block is a run of it. Inserting the
  // restored memos in ascending place order, each at its old place, undoes
  // a delete of any set of them: every memo before it in the old block is
  // already back in front of it.
  MemoList restored(memos);
  std::stable_sort(restored.begin(), restored.end(),
                   [](const Memo& a, const Memo& b) { return a.sort_order < b.sort_order; });
  MemoList out;
  out.reserve(current->size() + restored.size());
  for (const bool pinned : {true, false}) {
    MemoList block;
    for (Memo& m : *current) {
      if (m.pinned == pinned) block.push_back(std::move(m));
    }
    for (Memo& m : restored) {
      if (m.pinned != pinned) continue;
      const auto place = static_cast<std::size_t>(std::clamp<std::int64_t>(
          m.sort_order, 0, static_cast<std::int64_t>(block.size())));
      m.color = normalize_color(m.color);
      block.insert(block.begin() + static_cast<std::ptrdiff_t>(place), std::move(m));
    }
    std::int64_t position = 0;
    for (Memo& m : block) {
      m.sort_order = position++;
      out.push_back(std::move(m));
    }
  }
  return finalize_and_store(app, state, std::move(out));
}

}  // namespace wendle
