// A test application: temporary Documents and data folders, an in-memory
// clipboard, a settable clock and a file layer that can fail on demand.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "wendle/app.h"
#include "wendle/file_system.h"
#include "wendle/store.h"

namespace wendle::test {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class FakePaths final : public PathsService {
 public:
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> data;
  std::optional<std::filesystem::path> documents_dir() const override { return documents; }
  std::optional<std::filesystem::path> app_data_dir() const override { return data; }
};

class FakeClipboard final : public ClipboardService {
 public:
  std::vector<std::string> writes;
  std::optional<std::string> failure;
  tl::expected<void, std::string> write_text(const std::string& utf8) override {
    if (failure) return tl::unexpected(*failure);
    writes.push_back(utf8);
    return {};
  }
};

// The real file system, with one step made to fail while `fail_at` names it.
class FaultyFileSystem final : public FileSystem {
 public:
  enum class Step { None, CreateDirectories, Write, Rename, SyncDir, Read };
  Step fail_at = Step::None;
  std::string failure_text = "No space left on device (os error 28)";
  int reads = 0;

  bool exists(const Path& p) override { return real().exists(p); }
  Result<std::string> read_file(const Path& p, std::size_t max_bytes) override;
  Result<std::optional<Stamp>> stamp(const Path& p) override { return real().stamp(p); }
  Result<std::vector<std::string>> list_folder(const Path& p) override { return real().list_folder(p); }
  Result<void> create_directories(const Path& p) override;
  Result<std::optional<Access>> file_access(const Path& p) override { return real().file_access(p); }
  using FileSystem::write_new_file_synced;
  tl::expected<Path, CreateError> write_new_file_synced(const Path& folder, std::string_view stem,
                                                        const NextPiece& next,
                                                        const std::optional<Access>& like) override;
  void remove_leftover_new_files(const Path& folder, std::string_view stem) override {
    real().remove_leftover_new_files(folder, stem);
  }
  Result<void> rewrite_in_place_synced(const Path& p, std::string_view data) override;
  Result<void> rename(const Path& from, const Path& to) override;
  Result<void> sync_dir(const Path& p) override;
  void remove(const Path& p) override { real().remove(p); }
  Path resolve_links(const Path& p) override { return real().resolve_links(p); }

 private:
  static FileSystem& real() { return default_file_system(); }
};

// Everything a memo command needs, wired together.
struct TestApp {
  TempDir root;
  FakePaths paths;
  FakeClipboard clipboard;
  FaultyFileSystem fs;
  Timestamp clock_value = Timestamp{std::chrono::seconds{1700000000}};
  AppHandle app;
  MemoState state;

  TestApp();
  std::filesystem::path storage_path() const { return root.path() / "Documents" / "Wendle" / "memos.json"; }
  std::filesystem::path legacy_path() const { return root.path() / "data" / "memos.json"; }
  // Writes the storage (or any) file with exactly these bytes.
  static void write_file(const std::filesystem::path& path, std::string_view bytes);
  static std::string read_file(const std::filesystem::path& path);
};

// A memo with readable defaults for tables of cases.
Memo make_memo(std::string id, bool pinned = false, std::int64_t sort_order = 0,
               Timestamp updated = Timestamp{std::chrono::seconds{1700000000}});

Timestamp at(std::string_view rfc3339);

}  // namespace wendle::test
