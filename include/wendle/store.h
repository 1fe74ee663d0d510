// The memo store: the storage file, the cached list and the board order.
//
// Every changing command runs one cycle: load_state_or_disk for a working
// copy, its own checks and changes on that copy, then exactly one
// finalize_and_store, which orders the list, writes the file and only then
// replaces the cache. A command that fails leaves file and cache as they were.
//
// One cycle copies the memos once: the working copy (a command that only
// rearranges the list builds it in the new order from the shared list). The
// stored list is then shared, read-only, by the cache and the command's
// reply, so replacing the cache and answering with the stored list copy no
// memo. A shared list never changes; the next command works on a copy of
// its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <tl/expected.hpp>

#include "wendle/app.h"
#include "wendle/memo.h"

namespace wendle {

enum class MemoErrorKind {
  DocumentsDirNotFound,
  MemoNotFound,
  EmptyContent,
  EmptyTitle,
  NothingSelected,
  PinnedNotReorderable,
  InvalidOrder,
  Io,
  Json,
  Clipboard,
};

// The failure of a memo operation. `detail` is the wrapped component's text
// for Io, Json and Clipboard, empty for the others.
struct MemoError {
  MemoErrorKind kind;
  std::string detail;

  // The Korean display text the page shows; the only place these live.
  std::string message() const;
  bool operator==(const MemoError&) const = default;
};

template <typename T>
using MemoResult = tl::expected<T, MemoError>;

// Documents/Wendle/memos.json, or DocumentsDirNotFound. Creates nothing.
MemoResult<std::filesystem::path> storage_file_path(const AppHandle& app);

// The list from disk, repaired and in board order. Anything but a regular
// file at the storage path (a FIFO, a device), and a file too large to be a
// memo board, fails with Io without being read. While the storage file
// does not exist, the legacy file in the per-user data folder is read once
// and written to the storage file; it is never changed itself. With neither
// file the list is empty and nothing is created.
MemoResult<MemoList> read_memos(const AppHandle& app);

// Reads, decodes, repairs (blank titles, colours) and orders one file
// through the given file layer.
MemoResult<MemoList> parse_memos_from_file(FileSystem& fs, const std::filesystem::path& path);

// Writes the list, in the order given, to the storage file in the pretty
// form. The new bytes go to a new file of a unique name in the same folder
// which is flushed and renamed over the old file, so a failure at any point
// leaves the old file byte-identical and no new file behind. A symbolic link
// at the storage path is kept; the file it points to is replaced. A new
// folder and a new file are private to the user; a replaced file keeps its
// owner and permissions. Where the folder refuses new files but the file
// itself is writable, the file is rewritten in place instead.
MemoResult<void> persist_memos(const AppHandle& app, const MemoList& memos);

// Board order: pinned first; then ascending sort_order, later updated_at,
// later created_at, incoming order; then sort_order renumbered 0.. per block.
// A list already in board order is only renumbered (the usual case after a
// command: the cycle keeps the cache ordered and most changes keep the order).
void order_memos(MemoList& memos);

// A stored memo list, shared read-only between the cache and the replies
// taken from it. Handing one on copies no memo. It reads like a const
// MemoList and converts to one.
class SharedMemoList {
 public:
  // The empty list.
  SharedMemoList();
  // Takes over `memos` without copying a memo.
  explicit SharedMemoList(MemoList memos);

  const MemoList& list() const { return *list_; }
  operator const MemoList&() const { return *list_; }

  MemoList::const_iterator begin() const { return list_->begin(); }
  MemoList::const_iterator end() const { return list_->end(); }
  std::size_t size() const { return list_->size(); }
  bool empty() const { return list_->empty(); }
  const Memo& front() const { return list_->front(); }
  const Memo& back() const { return list_->back(); }
  const Memo& at(std::size_t i) const { return list_->at(i); }
  const Memo& operator[](std::size_t i) const { return (*list_)[i]; }

  friend bool operator==(const SharedMemoList& a, const MemoList& b) { return a.list() == b; }
  friend bool operator==(const SharedMemoList& a, const SharedMemoList& b) { return a.list() == b.list(); }

 private:
  std::shared_ptr<const MemoList> list_;
};

// The one cached memo list of the run, empty at start. An empty cache means
// "take the list from disk". The lock is held only while the shared list is
// taken or replaced; copying it and freeing a replaced list happen outside.
class MemoState {
 public:
  // The cached list itself, shared: nothing is copied.
  SharedMemoList current() const;
  // Makes `memos` the cached list and hands the same list back, shared.
  SharedMemoList set_memos(MemoList memos);

 private:
  mutable std::mutex mu_;
  SharedMemoList memos_;
};

// A working copy: the cache, or read_memos while the cache is empty (the
// cache is not filled on that path).
MemoResult<MemoList> load_state_or_disk(const AppHandle& app, const MemoState& state);
// The same list, read-only and without a copy: for commands that only
// rearrange, which then copy each memo once, straight into its new place.
MemoResult<SharedMemoList> load_state_or_disk_shared(const AppHandle& app, const MemoState& state);

// Orders, persists, then caches the list; returns the stored list, which the
// cache shares. On failure the cache is left as it was.
MemoResult<SharedMemoList> finalize_and_store(const AppHandle& app, MemoState& state, MemoList memos);

// The load_memos command: always reads the disk, caches and returns the list.
// On failure the cache is left as it was.
MemoResult<SharedMemoList> load_memos(const AppHandle& app, MemoState& state);

}  // namespace wendle
