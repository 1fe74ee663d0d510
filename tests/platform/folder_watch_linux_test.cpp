// The memo folder's watcher with real inotify, feeding the store's check as
// the window does: what another writer does is reported once, the store's
// own writes never.
#include <sys/inotify.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/folder_watch_linux.h"
#include "support/test_app.h"
#include "wendle/commands.h"
#include "wendle/store.h"

namespace wendle::platform {
namespace {

using test::TestApp;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool counts(std::string_view name) {
  const StorageEntry kind = classify_storage_entry(name);
  return kind == StorageEntry::StorageFile || kind == StorageEntry::Placeholder ||
         kind == StorageEntry::ConflictCopy;
}

// A watch on the memo folder whose reports go through the store's check,
// counting the changes it finds, as the window does on its main thread.
class Watched {
 public:
  explicit Watched(TestApp& t) : t_(t) {
    watch_ = FolderWatch::start(t.storage_path().parent_path(), counts, [this] {
      std::lock_guard lock(mu_);
      ++reports_;
      if (memos_changed_on_disk(t_.app, t_.state)) ++changes_;
      cv_.notify_all();
    }, 100ms);
  }

  // Waits up to `limit` for `changes` changes found in all.
  bool wait_for_changes(int changes, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return changes_ >= changes; });
  }
  int changes() {
    std::lock_guard lock(mu_);
    return changes_;
  }
  int reports() {
    std::lock_guard lock(mu_);
    return reports_;
  }
  std::mutex& store_lock() { return mu_; }
  bool started() const { return watch_ != nullptr; }

 private:
  TestApp& t_;
  std::mutex mu_;
  std::condition_variable cv_;
  int reports_ = 0;
  int changes_ = 0;
  std::unique_ptr<FolderWatch> watch_;
};

MemoList with_memo(const fs::path& path, const char* id) {
  auto memos = parse_memos(TestApp::read_file(path));
  EXPECT_TRUE(memos);
  memos->push_back(test::make_memo(id));
  return *memos;
}

TEST(FolderWatchLinux, AnotherWritersChangesAreReportedOnceAndTheStoresOwnNever) {
  TestApp t;
  TestApp::write_file(t.storage_path(), "[]");
  ASSERT_TRUE(load_memos(t.app, t.state));
  Watched watched(t);
  ASSERT_TRUE(watched.started());

  // The store's own write: the folder moves, the check finds nothing new.
  {
    std::lock_guard lock(watched.store_lock());
    ASSERT_TRUE(save_memo(t.app, t.state, SaveMemoPayload{std::nullopt, "t", "mine", "sky"}));
  }
  std::this_thread::sleep_for(600ms);
  EXPECT_GE(watched.reports(), 1);
  EXPECT_EQ(watched.changes(), 0);

  // A sync client renames a new version into place.
  const fs::path temp = t.storage_path().parent_path() / ".sync-tmp";
  TestApp::write_file(temp, encode_memos_pretty(with_memo(t.storage_path(), "x")));
  fs::rename(temp, t.storage_path());
  EXPECT_TRUE(watched.wait_for_changes(1, 1s));
  {
    std::lock_guard lock(watched.store_lock());
    ASSERT_TRUE(load_memos(t.app, t.state));
  }

  // Another program writes the file in place.
  TestApp::write_file(t.storage_path(), encode_memos_pretty(with_memo(t.storage_path(), "y")));
  EXPECT_TRUE(watched.wait_for_changes(2, 1s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(watched.changes(), 2) << "one report for one change";
}

TEST(FolderWatchLinux, AFolderThatComesLaterIsWatchedOnceItIsThere) {
  TestApp t;
  ASSERT_TRUE(load_memos(t.app, t.state));
  Watched watched(t);
  ASSERT_TRUE(watched.started());
  std::this_thread::sleep_for(200ms);
  // Another machine's first sync brings folder and file.
  TestApp::write_file(t.storage_path(), encode_memos_pretty({test::make_memo("x")}));
  EXPECT_TRUE(watched.wait_for_changes(1, 4s));
}

TEST(FolderWatchLinux, WhatEachEventAsks) {
  using inotify::Action;
  const struct {
    std::uint32_t mask;
    const char* name;
    Action action;
  } cases[] = {
      {IN_MOVED_TO, "memos.json", Action::Report},
      {IN_CLOSE_WRITE, "memos.json", Action::Report},
      {IN_DELETE, "memos.json", Action::Report},
      {IN_CREATE, "memos 2.json", Action::Report},
      {IN_CREATE, ".memos.json.icloud", Action::Report},
      {IN_CLOSE_WRITE, ".memos.json.Ab3dEf9h.tmp", Action::Ignore},
      {IN_CLOSE_WRITE, "notes.txt", Action::Ignore},
      {IN_Q_OVERFLOW, "", Action::Rescan},
      {IN_DELETE_SELF, "", Action::Rewatch},
      {IN_MOVE_SELF, "", Action::Rewatch},
      {IN_IGNORED, "", Action::Rewatch},
  };
  for (const auto& c : cases) EXPECT_EQ(inotify::action_for(c.mask, c.name, counts), c.action) << c.name << " " << c.mask;
}

}  // namespace
}  // namespace wendle::platform
