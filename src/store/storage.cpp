// The storage file and the legacy memo file.
#include <algorithm>

#include "wendle/store.h"

namespace wendle {
namespace {

constexpr char kFolderName[] = "Wendle";
constexpr char kFileName[] = "memos.json";
// New contents are written under this stem plus a unique ending; see
// persist_memos.
constexpr char kTempStem[] = ".memos.json.";
// A storage file is read whole into memory, so its size is bounded: 256 MiB
// is some thirty times a board of ten thousand full memos, while a link to a
// device or a huge unrelated file is refused before a byte is read.
constexpr std::size_t kMaxStorageBytes = std::size_t{256} << 20;
constexpr std::size_t kMaxDerivedTitleChars = 28;

MemoError io_error(std::string text) { return {MemoErrorKind::Io, std::move(text)}; }

std::string derive_title(const std::string& content) {
  std::string_view rest = content;
  while (true) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string trimmed = trim_unicode(line);
    if (!trimmed.empty()) return utf8_prefix(trimmed, kMaxDerivedTitleChars);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return utf8_prefix("제목 없음", kMaxDerivedTitleChars);
}

}  // namespace

MemoResult<std::filesystem::path> storage_file_path(const AppHandle& app) {
  auto docs = app.paths ? app.paths->documents_dir() : std::nullopt;
  if (!docs) return tl::unexpected(MemoError{MemoErrorKind::DocumentsDirNotFound, {}});
  return *docs / kFolderName / kFileName;
}

MemoResult<MemoList> parse_memos_from_file(FileSystem& fs, const std::filesystem::path& path) {
  auto text = fs.read_file(path, kMaxStorageBytes);
  if (!text) return tl::unexpected(io_error(text.error()));
  if (!is_valid_utf8(*text)) return tl::unexpected(io_error("stream did not contain valid UTF-8"));
  auto memos = decode_memo_array(*text);
  if (!memos) return tl::unexpected(MemoError{MemoErrorKind::Json, memos.error()});
  for (Memo& m : *memos) {
    if (trim_unicode(m.title).empty()) m.title = derive_title(m.content);
    m.color = normalize_color(m.color);
  }
  order_memos(*memos);
  return std::move(*memos);
}

MemoResult<MemoList> read_memos(const AppHandle& app) {
  auto path = storage_file_path(app);
  if (!path) return tl::unexpected(path.error());
  FileSystem& fs = app.files();
  if (fs.exists(*path)) return parse_memos_from_file(fs, *path);

  auto data_dir = app.paths->app_data_dir();
  if (!data_dir) return tl::unexpected(MemoError{MemoErrorKind::DocumentsDirNotFound, {}});
  const auto legacy = *data_dir / kFileName;
  if (!fs.exists(legacy)) return MemoList{};

  // One-time migration: the legacy list becomes the storage file, and since
  // that file now exists the legacy one is never read again.
  auto memos = parse_memos_from_file(fs, legacy);
  if (!memos) return memos;
  if (auto stored = persist_memos(app, *memos); !stored) return tl::unexpected(stored.error());
  return memos;
}

MemoResult<void> persist_memos(const AppHandle& app, const MemoList& memos) {
  auto path = storage_file_path(app);
  if (!path) return tl::unexpected(path.error());
  FileSystem& fs = app.files();
  if (auto made = fs.create_directories(path->parent_path()); !made) return tl::unexpected(io_error(made.error()));

  const std::string bytes = encode_memos_pretty(memos);

  // Write beside the real file and rename over it, so the old file stays
  // whole until the new one is complete on disk. Through a symbolic link the
  // linked file is replaced and the link kept. The new file gets a name of
  // its own and takes the old file's owner and permissions, so a planted
  // entry is never written through and a private file stays private.
  const auto target = fs.resolve_links(*path);
  const auto folder = target.parent_path();
  auto access = fs.file_access(target);
  if (!access) return tl::unexpected(io_error(access.error()));
  auto temp = fs.write_new_file_synced(folder, kTempStem, bytes, *access);
  if (!temp) {
    // A folder the user may not change can still hold a file the user may
    // write: a shared or administered folder, say. No new file can be made
    // there, so the file is rewritten in place; that is not atomic, but it
    // is the only way such a setup saves at all.
    if (temp.error().refused && *access) {
      if (auto rewritten = fs.rewrite_in_place_synced(target, bytes); !rewritten) {
        return tl::unexpected(io_error(rewritten.error()));
      }
      return {};
    }
    return tl::unexpected(io_error(temp.error().text));
  }
  if (auto renamed = fs.rename(*temp, target); !renamed) {
    fs.remove(*temp);
    return tl::unexpected(io_error(renamed.error()));
  }
  // The new file is in place; a failed folder flush only weakens durability
  // after a power loss and must not turn a stored change into a failure.
  (void)fs.sync_dir(folder);
  // A write cut off by a crash leaves its new file behind under a name no
  // later write reuses; the first write that completes clears them away.
  fs.remove_leftover_new_files(folder, kTempStem);
  return {};
}

}  // namespace wendle
