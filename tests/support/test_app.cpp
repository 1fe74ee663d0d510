#include "test_app.h"

#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace wendle::test {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("wendle-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

FileSystem::Result<std::string> FaultyFileSystem::read_file(const Path& p, std::size_t max_bytes) {
  ++reads;
  if (fail_at == Step::Read) return tl::unexpected(failure_text);
  return real().read_file(p, max_bytes);
}

FileSystem::Result<void> FaultyFileSystem::create_directories(const Path& p) {
  if (fail_at == Step::CreateDirectories) return tl::unexpected(failure_text);
  return real().create_directories(p);
}

tl::expected<FileSystem::Path, FileSystem::CreateError> FaultyFileSystem::write_new_file_synced(
    const Path& folder, std::string_view stem, const NextPiece& next, const std::optional<Access>& like) {
  // A full disk part-way through: the real layer removes what it wrote.
  if (fail_at == Step::Write) return tl::unexpected(CreateError{failure_text, false});
  return real().write_new_file_synced(folder, stem, next, like);
}

FileSystem::Result<void> FaultyFileSystem::rewrite_in_place_synced(const Path& p, std::string_view data) {
  if (fail_at == Step::Write) return tl::unexpected(failure_text);
  return real().rewrite_in_place_synced(p, data);
}

FileSystem::Result<void> FaultyFileSystem::rename(const Path& from, const Path& to) {
  if (fail_at == Step::Rename) return tl::unexpected(failure_text);
  return real().rename(from, to);
}

FileSystem::Result<void> FaultyFileSystem::sync_dir(const Path& p) {
  if (fail_at == Step::SyncDir) return tl::unexpected(failure_text);
  return real().sync_dir(p);
}

TestApp::TestApp() {
  paths.documents = root.path() / "Documents";
  paths.data = root.path() / "data";
  app.paths = &paths;
  app.clipboard = &clipboard;
  app.fs = &fs;
  app.clock = [this] { return clock_value; };
  app.version = "0.5.5";
}

void TestApp::write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestApp::read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Memo make_memo(std::string id, bool pinned, std::int64_t sort_order, Timestamp updated) {
  Memo m;
  m.id = id;
  m.title = "title " + id;
  m.content = "content " + id;
  m.color = "amber";
  m.completed = true;
  m.pinned = pinned;
  m.sort_order = sort_order;
  m.created_at = updated;
  m.updated_at = updated;
  return m;
}

Timestamp at(std::string_view rfc3339) {
  auto t = parse_timestamp(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  return t.value_or(Timestamp{});
}

}  // namespace wendle::test
