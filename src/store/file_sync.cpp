// The store cycle against a storage file that other writers change too:
// the base, merge before write, conflict copies and unreadable files.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "store/storage_internal.h"
#include "wendle/store.h"

namespace wendle {
namespace {

namespace fs_ = std::filesystem;

// Folders of the per-user data folder that keep what the store took away
// from beside the storage file.
constexpr char kConflictsFolder[] = "sync-conflicts";
constexpr char kUnreadableFolder[] = "unreadable";

MemoError io_error(std::string text) { return {MemoErrorKind::Io, std::move(text)}; }

// A conflict copy that decoded and was merged, to be put away after the
// write that holds its memos.
struct TakenCopy {
  std::string name;
  std::string bytes;
};

bool was_skipped(const DiskBase& base, const std::string& name, const FileSystem::Stamp& stamp) {
  return std::find(base.skipped_copies.begin(), base.skipped_copies.end(), std::pair{name, stamp}) !=
         base.skipped_copies.end();
}

// Names of the conflict copies beside the storage file, in name order.
std::vector<std::string> conflict_copy_names(FileSystem& fs, const fs_::path& folder) {
  auto names = fs.list_folder(folder);
  if (!names) return {};
  std::vector<std::string> copies;
  for (std::string& name : *names) {
    if (classify_storage_entry(name) == StorageEntry::ConflictCopy) copies.push_back(std::move(name));
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

// Merges every conflict copy that decodes into `memos` as a union. Copies
// that do not decode stay where they are and are recorded in `skipped`, so
// they are read again only once they change.
std::vector<TakenCopy> merge_conflict_copies(FileSystem& fs, const fs_::path& folder, MemoList& memos,
                                             const DiskBase& base,
                                             std::vector<std::pair<std::string, FileSystem::Stamp>>& skipped) {
  std::vector<TakenCopy> taken;
  for (std::string& name : conflict_copy_names(fs, folder)) {
    const fs_::path path = folder / name;
    auto stamp = fs.stamp(path);
    if (!stamp || !*stamp) continue;
    if (was_skipped(base, name, **stamp)) {
      skipped.emplace_back(name, **stamp);
      continue;
    }
    auto bytes = fs.read_file(path, store::kMaxStorageBytes);
    auto copy = bytes ? parse_memos(*bytes) : tl::unexpected(io_error(bytes.error()));
    if (!copy) {
      skipped.emplace_back(name, **stamp);
      continue;
    }
    memos = merge_memos(nullptr, memos, *copy);
    taken.push_back({std::move(name), std::move(*bytes)});
  }
  return taken;
}

// `name` in `folder`, or "stem (2).ext", "stem (3).ext", … when taken.
fs_::path free_name(FileSystem& fs, const fs_::path& folder, const std::string& name) {
  const fs_::path plain = folder / name;
  if (!fs.exists(plain)) return plain;
  const fs_::path as_path(name);
  const std::string stem = as_path.stem().string();
  const std::string ext = as_path.extension().string();
  for (int n = 2;; ++n) {
    fs_::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!fs.exists(candidate)) return candidate;
  }
}

// Writes `bytes` under `name` (or a free variant of it) into the per-user
// data folder's `sub` folder, private to the user and flushed.
MemoResult<void> keep_in_data_folder(const AppHandle& app, const char* sub, const std::string& name,
                                     std::string_view bytes) {
  FileSystem& fs = app.files();
  auto data_dir = app.paths ? app.paths->app_data_dir() : std::nullopt;
  if (!data_dir) return tl::unexpected(MemoError{MemoErrorKind::DocumentsDirNotFound, {}});
  const fs_::path folder = *data_dir / sub;
  if (auto made = fs.create_directories(folder); !made) return tl::unexpected(io_error(made.error()));
  auto temp = fs.write_new_file_synced(folder, "." + name + ".", bytes, std::nullopt);
  if (!temp) return tl::unexpected(io_error(temp.error().text));
  if (auto renamed = fs.rename(*temp, free_name(fs, folder, name)); !renamed) {
    fs.remove(*temp);
    return tl::unexpected(io_error(renamed.error()));
  }
  (void)fs.sync_dir(folder);
  return {};
}

// The copies' memos are in the storage file now. Each is moved into the
// data folder rather than deleted (it is the user's file), and only removed
// from beside the storage file once it is safe there.
void put_away(const AppHandle& app, const fs_::path& folder, const std::vector<TakenCopy>& copies) {
  for (const TakenCopy& copy : copies) {
    if (keep_in_data_folder(app, kConflictsFolder, copy.name, copy.bytes)) app.files().remove(folder / copy.name);
  }
}

// "memos-20261216T101530Z.json": when the file was found unreadable.
std::string backup_name(Timestamp now) {
  std::string stamp = format_timestamp(std::chrono::floor<std::chrono::seconds>(now));
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return "memos-" + stamp + ".json";
}

std::optional<StoreNotice> more_important(std::optional<StoreNotice> a, std::optional<StoreNotice> b) {
  if (!a) return b;
  if (!b) return a;
  return static_cast<int>(b->kind) > static_cast<int>(a->kind) ? b : a;
}

// True when the file was there at the last read or write and is gone now
// (not evicted). That deletes nothing: the board keeps the base, the next
// change writes the file anew, and the legacy file, read only before the
// storage file ever existed, stays unread.
MemoResult<bool> went_missing(const AppHandle& app, const DiskBase& base) {
  if (!base.known || !base.file) return false;
  auto path = storage_file_path(app);
  if (!path) return tl::unexpected(path.error());
  FileSystem& fs = app.files();
  auto stamp = fs.stamp(*path);
  if (!stamp) return tl::unexpected(io_error(stamp.error()));
  return !*stamp && !fs.exists(store::placeholder_path(*path));
}

// The bytes of the file at `path`, whose stamp is `stamp`, when they may be
// another writer's; nothing when they are the base's own: the stamp is the
// base's, or the bytes hash the same (the file was only touched).
MemoResult<std::optional<std::string>> bytes_if_changed(FileSystem& fs, const fs_::path& path,
                                                        const FileSystem::Stamp& stamp, const DiskBase& base) {
  if (base.file && base.file->stamp == stamp) return std::nullopt;
  auto bytes = fs.read_file(path, store::kMaxStorageBytes);
  if (!bytes) return tl::unexpected(io_error(bytes.error()));
  if (base.file && base.file->digest == store::digest_of(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// The storage file as it is now, or nothing when there is none or it
// cannot be read or decoded: load_memos then reads it and reports that.
std::optional<ReadAhead> read_existing_storage(const AppHandle& app) {
  auto path = storage_file_path(app);
  if (!path) return std::nullopt;
  auto stored = store::read_storage_file(app.files(), *path);
  if (!stored || !*stored) return std::nullopt;
  return ReadAhead{std::move((*stored)->memos), *(*stored)->file};
}

// The read ahead in place of a read while the file's stamp is the one it
// saw; otherwise, or without one, the file is read now.
MemoResult<store::FileRead> read_storage_or_ahead(const AppHandle& app, MemoState& state, const fs_::path& path) {
  if (auto ahead = state.take_read_ahead()) {
    auto stamp = app.files().stamp(path);
    if (stamp && *stamp && **stamp == ahead->file.stamp) return store::FileRead{std::move(ahead->memos), ahead->file};
  }
  return store::read_storage(app);
}

}  // namespace

void start_read_ahead(const AppHandle& app, std::shared_ptr<MemoState> state) {
  if (!app.tasks || !state) return;
  state->begin_read_ahead();
  // However the task ends, or if it never runs, a load_memos waiting for
  // it goes on: the last owner finishes the read with nothing.
  class Task {
   public:
    explicit Task(std::shared_ptr<MemoState> state) : state_(std::move(state)) {}
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { finish(std::nullopt); }
    void finish(std::optional<ReadAhead> read) {
      if (auto state = std::exchange(state_, nullptr)) state->finish_read_ahead(std::move(read));
    }

   private:
    std::shared_ptr<MemoState> state_;
  };
  auto task = std::make_shared<Task>(std::move(state));
  try {
    app.tasks->spawn([app, task] { task->finish(read_existing_storage(app)); });
  } catch (...) {
    // No worker: the command reads the file itself.
  }
}

MemoResult<MemoList> load_state_or_disk(const AppHandle& app, MemoState& state) {
  auto shared = load_state_or_disk_shared(app, state);
  if (!shared) return tl::unexpected(shared.error());
  return shared->list();
}

MemoResult<SharedMemoList> load_state_or_disk_shared(const AppHandle& app, MemoState& state) {
  SharedMemoList cached = state.current();
  if (!cached.empty()) return cached;
  DiskBase base = state.disk_base();
  auto gone = went_missing(app, base);
  if (!gone) return tl::unexpected(gone.error());
  if (*gone) return base.memos;
  auto read = store::read_storage(app);
  if (!read) return tl::unexpected(read.error());
  // What the command starts from is what its write is checked against.
  SharedMemoList memos(std::move(read->memos));
  state.set_disk_base({true, memos, read->file, std::move(base.skipped_copies)});
  return memos;
}

MemoResult<SharedMemoList> finalize_and_store(const AppHandle& app, MemoState& state, MemoList memos) {
  order_memos(memos);
  auto path = storage_file_path(app);
  if (!path) return tl::unexpected(path.error());
  FileSystem& fs = app.files();
  const DiskBase base = state.disk_base();
  std::optional<StoreNotice> notice;

  auto stamp = fs.stamp(*path);
  if (!stamp) return tl::unexpected(io_error(stamp.error()));
  if (!*stamp) {
    // Gone: the list is written anew. Evicted: it waits for its download.
    if (fs.exists(store::placeholder_path(*path))) return tl::unexpected(MemoError{MemoErrorKind::NotDownloaded, {}});
  } else {
    auto bytes = bytes_if_changed(fs, *path, **stamp, base);
    if (!bytes) return tl::unexpected(bytes.error());
    if (*bytes) {
      auto theirs = parse_memos(**bytes);
      if (!theirs) {
        // Not merged, and not lost: its bytes are kept before the write.
        if (auto kept = keep_in_data_folder(app, kUnreadableFolder, backup_name(app.now()), **bytes); !kept) {
          return tl::unexpected(kept.error());
        }
        notice = StoreNotice{StoreNoticeKind::Unreadable};
      } else {
        // Before the first read of the run, the cache is all there is to
        // go by; with nothing cached, every memo in the file is kept.
        const SharedMemoList from = base.known ? base.memos : state.current();
        MemoList merged = merge_memos(&from.list(), memos, *theirs);
        if (merged != memos) notice = StoreNotice{StoreNoticeKind::Merged};
        memos = std::move(merged);
      }
    }
  }

  std::vector<std::pair<std::string, FileSystem::Stamp>> skipped;
  const auto copies = merge_conflict_copies(fs, path->parent_path(), memos, base, skipped);
  if (!copies.empty()) notice = more_important(notice, StoreNotice{StoreNoticeKind::ConflictCopies, copies.size()});

  auto written = store::persist_fingerprinted(app, memos);
  if (!written) return tl::unexpected(written.error());
  put_away(app, path->parent_path(), copies);
  SharedMemoList stored = state.set_memos(std::move(memos));
  state.set_disk_base({true, stored, *written, std::move(skipped)});
  state.set_notice(notice);
  return stored;
}

MemoResult<SharedMemoList> load_memos(const AppHandle& app, MemoState& state) {
  auto path = storage_file_path(app);
  if (!path) return tl::unexpected(path.error());
  FileSystem& fs = app.files();
  const DiskBase base = state.disk_base();
  auto gone = went_missing(app, base);
  if (!gone) return tl::unexpected(gone.error());
  if (*gone) {
    state.set_notice(std::nullopt);
    return base.memos;
  }

  auto read = read_storage_or_ahead(app, state, *path);
  if (!read) return tl::unexpected(read.error());
  std::optional<StoreNotice> notice;
  if (base.known && read->memos != base.memos.list()) notice = StoreNotice{StoreNoticeKind::Refreshed};

  std::vector<std::pair<std::string, FileSystem::Stamp>> skipped;
  const auto copies = merge_conflict_copies(fs, path->parent_path(), read->memos, base, skipped);
  if (!copies.empty()) {
    auto written = store::persist_fingerprinted(app, read->memos);
    if (!written) return tl::unexpected(written.error());
    read->file = *written;
    put_away(app, path->parent_path(), copies);
    notice = StoreNotice{StoreNoticeKind::ConflictCopies, copies.size()};
  }
  SharedMemoList stored = state.set_memos(std::move(read->memos));
  state.set_disk_base({true, stored, read->file, std::move(skipped)});
  state.set_notice(notice);
  return stored;
}

bool memos_changed_on_disk(const AppHandle& app, MemoState& state) {
  DiskBase base = state.disk_base();
  if (!base.known) return false;
  auto path = storage_file_path(app);
  if (!path) return false;
  FileSystem& fs = app.files();
  auto stamp = fs.stamp(*path);
  if (!stamp || !*stamp) return false;
  auto bytes = bytes_if_changed(fs, *path, **stamp, base);
  if (!bytes) return false;
  if (*bytes) return true;
  if (base.file->stamp != **stamp) {
    // Touched, not changed: remember the new stamp so the next look is cheap.
    base.file->stamp = **stamp;
    state.set_disk_base(base);
  }
  for (const std::string& name : conflict_copy_names(fs, path->parent_path())) {
    auto copy_stamp = fs.stamp(path->parent_path() / name);
    if (copy_stamp && *copy_stamp && !was_skipped(base, name, **copy_stamp)) return true;
  }
  return false;
}

}  // namespace wendle
