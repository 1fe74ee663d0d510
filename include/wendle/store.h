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
//
// The storage file usually sits in a synced folder, so other writers change
// it under the running program: a sync client renaming a new version into
// place, a copy of the program on a second machine. The store therefore
// remembers what it last read or wrote (the base) and, before a write,
// checks the file against it; a file that changed is merged by id with the
// command's list, so a write never drops what another writer put there.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  NotDownloaded,
  MemoExists,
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

// What the store did to the file beyond the command itself, which the page
// shows in place of the command's own status text.
enum class StoreNoticeKind {
  Refreshed,       // load_memos found another writer's changes
  Merged,          // a write merged another writer's changes first
  ConflictCopies,  // `copies` conflict copies were merged and put away
  Unreadable,      // the file did not decode; it was backed up and replaced
};

struct StoreNotice {
  StoreNoticeKind kind;
  std::size_t copies = 0;

  // The Korean status text; the only place these live.
  std::string message() const;
  bool operator==(const StoreNotice&) const = default;
};

// Documents/Wendle/memos.json, or DocumentsDirNotFound. Creates nothing.
// A placeholder that a sync client leaves for a file it evicted (the file's
// name behind a dot, with ".icloud" after it) stands beside that path while
// the file itself is missing; reading then fails with NotDownloaded and
// nothing is written.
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
// The same for bytes already read.
MemoResult<MemoList> parse_memos(std::string_view bytes);

// Merges two versions of the list by id against the list both started from.
// A memo changed on one side only takes that side; changed on both, the
// later updated_at wins (a tie goes to `mine`) and use_count adds both
// sides' increments. A memo added on either side is kept; one deleted on one
// side and unchanged on the other is deleted, while an edit outlives a
// delete. Without a base (a conflict copy), the result is the union by id,
// the later updated_at winning, nothing deleted. Places follow the side
// that reordered the memos both hold (`mine` when both or neither did); a
// memo only the other side holds goes after its neighbour there. The result
// is in board order.
MemoList merge_memos(const MemoList* base, const MemoList& mine, const MemoList& theirs);

// What a name in the storage file's folder is to the store.
enum class StorageEntry {
  StorageFile,   // memos.json
  Placeholder,   // .memos.json.icloud, left for an evicted file
  ConflictCopy,  // "memos (… conflicted copy …).json", "memos 2.json",
                 // "memos.sync-conflict-YYYYMMDD-HHMMSS-XXXXXXX.json"
  Temporary,     // the store's own new file on its way into place
  Other,
};
StorageEntry classify_storage_entry(std::string_view name);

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

// The storage file as the store last saw it: which file it was and a
// digest of its bytes. A file whose stamp is unchanged is taken as
// unchanged without reading it; one whose stamp changed but whose bytes
// hash the same was only touched.
struct FileFingerprint {
  FileSystem::Stamp stamp;
  std::array<unsigned char, 16> digest{};
  bool operator==(const FileFingerprint&) const = default;
};

// What this process last read from or wrote to the storage file. `known`
// is false until the first read or write of the run; `file` is empty when
// there was no file then. Conflict copies that did not decode are kept in
// `skipped_copies` with their stamps, so they are not read again until
// they change.
struct DiskBase {
  bool known = false;
  SharedMemoList memos;
  std::optional<FileFingerprint> file;
  std::vector<std::pair<std::string, FileSystem::Stamp>> skipped_copies;
};

// The storage file as read ahead of the run's first load_memos, with the
// fingerprint of the bytes it came from.
struct ReadAhead {
  MemoList memos;
  FileFingerprint file;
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

  // The base the next write is checked against; the store keeps it.
  DiskBase disk_base() const;
  void set_disk_base(DiskBase base);

  // The notice of the last command, handed out once.
  void set_notice(std::optional<StoreNotice> notice);
  std::optional<StoreNotice> take_notice();

  // The read ahead (start_read_ahead): begun, then finished with what was
  // read, or with nothing when the read failed. take_read_ahead waits for a
  // read under way and hands the read out once. A read is kept only while
  // the run has neither read nor written the file otherwise: a base set
  // since makes it stale, and it is dropped.
  void begin_read_ahead();
  void finish_read_ahead(std::optional<ReadAhead> read);
  std::optional<ReadAhead> take_read_ahead();

 private:
  mutable std::mutex mu_;
  SharedMemoList memos_;
  DiskBase base_;
  std::optional<StoreNotice> notice_;
  std::condition_variable read_ahead_done_;
  bool reading_ahead_ = false;
  std::optional<ReadAhead> read_ahead_;
};

// A working copy: the cache, or read_memos while the cache is empty (the
// cache is not filled on that path, but what was read becomes the base).
MemoResult<MemoList> load_state_or_disk(const AppHandle& app, MemoState& state);
// The same list, read-only and without a copy: for commands that only
// rearrange, which then copy each memo once, straight into its new place.
MemoResult<SharedMemoList> load_state_or_disk_shared(const AppHandle& app, MemoState& state);

// Orders, persists, then caches the list; returns the stored list, which the
// cache shares. On failure the cache is left as it was.
//
// Before writing, the file is checked against the base. Where another
// writer changed it, its list is merged in (merge_memos) and the notice is
// Merged. Conflict copies beside it are merged in too and, once the write
// is done, moved into the per-user data folder ("sync-conflicts"); left in
// place they would bring deleted memos back. A file that does not decode
// is copied into the per-user data folder ("unreadable") and then replaced
// by the list. A file that went missing is written anew from the list; one
// evicted to a placeholder fails with NotDownloaded and nothing is written.
MemoResult<SharedMemoList> finalize_and_store(const AppHandle& app, MemoState& state, MemoList memos);

// Reads the storage file on a worker (app.tasks) while the window is set
// up, so that the run's first load_memos finds its list parsed. Only an
// existing storage file is read, and nothing is written: a missing,
// evicted or legacy file is left to load_memos. Call it once, before the
// first command.
void start_read_ahead(const AppHandle& app, std::shared_ptr<MemoState> state);

// The load_memos command: always reads the disk, caches and returns the list.
// The run's first may take the read ahead instead, when the file's stamp
// is still the one that read saw.
// On failure the cache is left as it was. A file that went missing since the
// last read or write gives the cached list back (nothing is deleted by a
// file that disappeared); conflict copies are merged, written and put away
// as by finalize_and_store. A list that differs from the base is noticed as
// Refreshed.
MemoResult<SharedMemoList> load_memos(const AppHandle& app, MemoState& state);

// True when the file holds something the board does not: another writer's
// version, or conflict copies beside it. Reads only when the file's stamp
// changed, and then only to tell a real change from a touch; the store's
// own writes are the base and never count. Before the first read of the
// run, and while the file is missing or evicted, false.
bool memos_changed_on_disk(const AppHandle& app, MemoState& state);

}  // namespace wendle
