// What the storage file operations share with the store's merge-before-write
// cycle (file_sync.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "wendle/store.h"

namespace wendle::store {

// A storage file is read whole into memory, so its size is bounded: 256 MiB
// is some thirty times a board of ten thousand full memos, while a link to a
// device or a huge unrelated file is refused before a byte is read.
inline constexpr std::size_t kMaxStorageBytes = std::size_t{256} << 20;

// The placeholder a sync client leaves beside `storage` for an evicted file.
std::filesystem::path placeholder_path(const std::filesystem::path& storage);

std::array<unsigned char, 16> digest_of(std::string_view bytes);

// digest_of for bytes that come in pieces: the same digest of the pieces
// joined.
class Digester {
 public:
  Digester();
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;
  void add(std::string_view bytes);
  std::array<unsigned char, 16> digest() const;

 private:
  void* state_;  // the hash's running state, XXH3_state_t
};

// The storage file's list with the fingerprint of the bytes it came from;
// no fingerprint when there was no storage file (an empty list, or the
// legacy list, which `file` then names as written).
struct FileRead {
  MemoList memos;
  std::optional<FileFingerprint> file;
};
MemoResult<FileRead> read_storage(const AppHandle& app);

// The storage file at `path` alone: its list and fingerprint, or nothing
// when there is no file (read_storage then looks for a placeholder and the
// legacy list).
MemoResult<std::optional<FileRead>> read_storage_file(FileSystem& fs, const std::filesystem::path& path);

// persist_memos, giving the fingerprint of the file it wrote.
MemoResult<FileFingerprint> persist_fingerprinted(const AppHandle& app, const MemoList& memos);

}  // namespace wendle::store
