// The storage file and the legacy memo file.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <new>

#include "store/storage_internal.h"
#include "wendle/store.h"

namespace wendle {
namespace {

using store::kMaxStorageBytes;

constexpr char kFolderName[] = "Wendle";
constexpr char kFileName[] = "memos.json";
constexpr char kPlaceholderName[] = ".memos.json.icloud";
// New contents are written under this stem plus a unique ending; see
// persist_memos.
constexpr char kTempStem[] = ".memos.json.";
// What the file layer puts after the stem: eight letters or digits, ".tmp".
constexpr std::size_t kTempUniqueChars = 8;
constexpr char kTempSuffix[] = ".tmp";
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

MemoResult<MemoList> parse_memos(std::string_view text) {
  if (!is_valid_utf8(text)) return tl::unexpected(io_error("stream did not contain valid UTF-8"));
  auto memos = decode_memo_array(text);
  if (!memos) return tl::unexpected(MemoError{MemoErrorKind::Json, memos.error()});
  for (Memo& m : *memos) {
    if (trim_unicode(m.title).empty()) m.title = derive_title(m.content);
    m.color = normalize_color(m.color);
  }
  order_memos(*memos);
  return std::move(*memos);
}

MemoResult<MemoList> parse_memos_from_file(FileSystem& fs, const std::filesystem::path& path) {
  auto text = fs.read_file(path, kMaxStorageBytes);
  if (!text) return tl::unexpected(io_error(text.error()));
  return parse_memos(*text);
}

StorageEntry classify_storage_entry(std::string_view name) {
  constexpr std::string_view kStem = "memos";
  constexpr std::string_view kExtension = ".json";
  if (name == kFileName) return StorageEntry::StorageFile;
  if (name == kPlaceholderName) return StorageEntry::Placeholder;
  const std::string_view temp_stem = kTempStem;
  const std::string_view temp_suffix = kTempSuffix;
  if (name.size() == temp_stem.size() + kTempUniqueChars + temp_suffix.size() && name.starts_with(temp_stem) &&
      name.ends_with(temp_suffix)) {
    return StorageEntry::Temporary;
  }
  if (!name.starts_with(kStem) || !name.ends_with(kExtension)) return StorageEntry::Other;
  std::string_view middle = name.substr(kStem.size(), name.size() - kStem.size() - kExtension.size());
  auto all = [](std::string_view text, auto pred) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) { return pred(static_cast<unsigned char>(c)); });
  };
  // "memos (Jin's conflicted copy 2026-12-16).json", "memos (conflicted copy 2026-12-16 101530).json"
  if (middle.starts_with(" (") && middle.ends_with(")")) {
    std::string lower(middle);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("conflicted copy") != std::string::npos) return StorageEntry::ConflictCopy;
    return StorageEntry::Other;
  }
  // "memos 2.json": a second file of the same name, numbered.
  if (middle.starts_with(" ") && all(middle.substr(1), ::isdigit) && middle.size() <= 6) return StorageEntry::ConflictCopy;
  // "memos.sync-conflict-20261216-101530-ABCDEF7.json"
  constexpr std::string_view kSync = ".sync-conflict-";
  if (middle.starts_with(kSync)) {
    const std::string_view tail = middle.substr(kSync.size());
    if (tail.size() == 8 + 1 + 6 + 1 + 7 && tail[8] == '-' && tail[15] == '-' && all(tail.substr(0, 8), ::isdigit) &&
        all(tail.substr(9, 6), ::isdigit) && all(tail.substr(16), ::isalnum)) {
      return StorageEntry::ConflictCopy;
    }
  }
  return StorageEntry::Other;
}

namespace store {

std::filesystem::path placeholder_path(const std::filesystem::path& storage) {
  return storage.parent_path() / kPlaceholderName;
}

// The digest tells another writer's version from a touch of the same
// bytes; it guards against no one, so a fast non-cryptographic hash serves
// (BLAKE2b over a 10,000-memo file cost as much as the rest of a save).
namespace {

// The hash in its canonical (big-endian) bytes, as stored in a fingerprint.
std::array<unsigned char, 16> canonical_bytes(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  std::array<unsigned char, 16> out{};
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), out.begin());
  return out;
}

}  // namespace

std::array<unsigned char, 16> digest_of(std::string_view bytes) {
  return canonical_bytes(XXH3_128bits(bytes.data(), bytes.size()));
}

Digester::Digester() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  XXH3_128bits_reset(static_cast<XXH3_state_t*>(state_));
}

Digester::~Digester() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void Digester::add(std::string_view bytes) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state_), bytes.data(), bytes.size());
}

std::array<unsigned char, 16> Digester::digest() const {
  return canonical_bytes(XXH3_128bits_digest(static_cast<const XXH3_state_t*>(state_)));
}

MemoResult<std::optional<FileRead>> read_storage_file(FileSystem& fs, const std::filesystem::path& path) {
  // The stamp is taken before the bytes: should the file be replaced in
  // between, the next check sees a new stamp and looks again.
  auto stamp = fs.stamp(path);
  if (!stamp) return tl::unexpected(io_error(stamp.error()));
  if (!*stamp) return std::nullopt;
  auto text = fs.read_file(path, kMaxStorageBytes);
  if (!text) return tl::unexpected(io_error(text.error()));
  auto memos = parse_memos(*text);
  if (!memos) return tl::unexpected(memos.error());
  return FileRead{std::move(*memos), FileFingerprint{**stamp, digest_of(*text)}};
}

MemoResult<FileRead> read_storage(const AppHandle& app) {
  auto path = storage_file_path(app);
  if (!path) return tl::unexpected(path.error());
  FileSystem& fs = app.files();
  auto existing = read_storage_file(fs, *path);
  if (!existing) return tl::unexpected(existing.error());
  if (*existing) return std::move(**existing);
  // An evicted file is still the user's list: neither an empty board nor
  // the legacy list may take its place.
  if (fs.exists(placeholder_path(*path))) return tl::unexpected(MemoError{MemoErrorKind::NotDownloaded, {}});

  auto data_dir = app.paths->app_data_dir();
  if (!data_dir) return tl::unexpected(MemoError{MemoErrorKind::DocumentsDirNotFound, {}});
  const auto legacy = *data_dir / kFileName;
  if (!fs.exists(legacy)) return FileRead{};

  // One-time migration: the legacy list becomes the storage file, and since
  // that file now exists the legacy one is never read again.
  auto memos = parse_memos_from_file(fs, legacy);
  if (!memos) return tl::unexpected(memos.error());
  auto stored = persist_fingerprinted(app, *memos);
  if (!stored) return tl::unexpected(stored.error());
  return FileRead{std::move(*memos), *stored};
}

MemoResult<FileFingerprint> persist_fingerprinted(const AppHandle& app, const MemoList& memos) {
  auto path = storage_file_path(app);
  if (!path) return tl::unexpected(path.error());
  FileSystem& fs = app.files();
  if (auto made = fs.create_directories(path->parent_path()); !made) return tl::unexpected(io_error(made.error()));

  FileFingerprint written{};
  // A stamp that cannot be read stays empty: the next check then reads the
  // file and finds the digest the same.
  auto stamp_of = [&fs](const std::filesystem::path& p) {
    auto st = fs.stamp(p);
    return st && *st ? **st : FileSystem::Stamp{};
  };

  // Write beside the real file and rename over it, so the old file stays
  // whole until the new one is complete on disk. Through a symbolic link the
  // linked file is replaced and the link kept. The new file gets a name of
  // its own and takes the old file's owner and permissions, so a planted
  // entry is never written through and a private file stays private.
  const auto target = fs.resolve_links(*path);
  const auto folder = target.parent_path();
  auto access = fs.file_access(target);
  if (!access) return tl::unexpected(io_error(access.error()));
  // The text goes to the file a piece at a time and is digested on the
  // way: at 10,000 memos the whole text was an 8 MB buffer, made anew (and
  // its pages faulted in) for every write.
  PrettyMemoPieces pieces(memos);
  Digester digester;
  auto temp = fs.write_new_file_synced(
      folder, kTempStem,
      [&]() {
        const std::string_view piece = pieces.next();
        digester.add(piece);
        return piece;
      },
      *access);
  if (temp) written.digest = digester.digest();
  if (!temp) {
    // A folder the user may not change can still hold a file the user may
    // write: a shared or administered folder, say. No new file can be made
    // there, so the file is rewritten in place; that is not atomic, but it
    // is the only way such a setup saves at all.
    if (temp.error().refused && *access) {
      const std::string bytes = encode_memos_pretty(memos);
      written.digest = digest_of(bytes);
      if (auto rewritten = fs.rewrite_in_place_synced(target, bytes); !rewritten) {
        return tl::unexpected(io_error(rewritten.error()));
      }
      written.stamp = stamp_of(target);
      return written;
    }
    return tl::unexpected(io_error(temp.error().text));
  }
  // Stamped before the rename, which keeps inode, size and time: after it,
  // another writer's file could already stand at the path.
  written.stamp = stamp_of(*temp);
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
  return written;
}

}  // namespace store

MemoResult<MemoList> read_memos(const AppHandle& app) {
  auto read = store::read_storage(app);
  if (!read) return tl::unexpected(read.error());
  return std::move(read->memos);
}

MemoResult<void> persist_memos(const AppHandle& app, const MemoList& memos) {
  auto written = store::persist_fingerprinted(app, memos);
  if (!written) return tl::unexpected(written.error());
  return {};
}

}  // namespace wendle
