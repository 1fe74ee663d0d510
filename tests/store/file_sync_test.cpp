// The store against a second writer on the real file system: a sync client
// renaming a new version into place, an edit in place, a file that goes
// away or is evicted, conflict copies, another copy of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "support/test_app.h"
#include "wendle/commands.h"
#include "wendle/store.h"

namespace wendle {
namespace {

using test::TestApp;
namespace fs = std::filesystem;

// Sorted, so a comparison says which memos are there and does not depend on the order of the list.
std::vector<std::string> ids_of(const MemoList& memos) {
  std::vector<std::string> ids;
  for (const Memo& m : memos) ids.push_back(m.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A file that does not decode fails the expectation and gives an empty list, so the calling test
// still runs on to its own comparison.
std::vector<std::string> ids_in_file(const fs::path& path) {
  auto memos = parse_memos(TestApp::read_file(path));
  EXPECT_TRUE(memos) << (memos ? "" : memos.error().message());
  return memos ? ids_of(*memos) : std::vector<std::string>{};
}

// A folder that does not exist gives an empty list: with the error_code overload the iterator
// starts at its end instead of throwing.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Builds a version of the file from ids alone. The memo with id "a" holds "content a", which the
// expected lists in the tests count on.
MemoList memos_of(std::initializer_list<const char*> ids) {
  MemoList out;
  for (const char* id : ids) out.push_back(test::make_memo(id));
  order_memos(out);
  return out;
}

// Another writer's way of putting a version in place: a new file renamed
// over the old one, as sync clients do.
void rename_into_place(const fs::path& path, const MemoList& memos) {
  // The temporary file lies in the same folder, so the rename stays on one file system and
  // replaces the old file in one step. It also leaves nothing behind that a later listing of the
  // folder would show.
  const fs::path temp = path.parent_path() / ".sync-tmp";
  TestApp::write_file(temp, encode_memos_pretty(memos));
  fs::rename(temp, path);
}

// Saves a new memo: the nullopt stands where a change to an existing memo would name it. The clock
// moves on one second first, so memos saved one after another do not share a time.
MemoResult<SharedMemoList> save_new(TestApp& t, MemoState& state, const char* content) {
  t.clock_value += std::chrono::seconds{1};
  return save_memo(t.app, state, SaveMemoPayload{std::nullopt, content, content, "sky"});
}

// The ids of memos made by a save are not known to the test, so lists that include them are
// compared by content.
std::vector<std::string> contents_of(const MemoList& memos) {
  std::vector<std::string> out;
  for (const Memo& m : memos) out.push_back(m.content);
  std::sort(out.begin(), out.end());
  return out;
}

// One row of the table: what the other writer does, then what the next save must leave in the file
// and report.
struct Case {
  const char* writer;
  // What the other writer does once the store has read a, b and c.
  std::function<void(TestApp&)> act;
  // What the file holds after the store saves "mine": contents, sorted.
  std::vector<std::string> expected;
  // nullopt means that the save must leave no notice at all.
  std::optional<StoreNoticeKind> notice;
};

// Each row starts from a file with a, b and c that the store has loaded. The other writer then
// acts behind the store's back, and a save of "mine" must merge the two. The list returned, the
// file and the notice are all checked, since a merge could be right in one and wrong in another.
TEST(StoreUnderSync, AWriteKeepsWhatAnotherWriterPutThere) {
  // Moves updated_at along with the content, so the edited b is 30 seconds newer than the b the
  // store has read.
  auto edit_b = [] {
    MemoList memos = memos_of({"a", "b", "c"});
    for (Memo& m : memos) {
      if (m.id == "b") {
        m.content = "b edited";
        m.updated_at += std::chrono::seconds{30};
      }
    }
    return memos;
  };
  // Two rows look alike but must end differently. A file that lacks b is a deletion, so b goes; a
  // file that is missing altogether deletes nothing, so a, b and c are written again with "mine".
  const Case cases[] = {
      {"renames in a file with a new memo",
       [](TestApp& t) { rename_into_place(t.storage_path(), memos_of({"a", "b", "c", "x"})); },
       {"content a", "content b", "content c", "content x", "mine"},
       StoreNoticeKind::Merged},
      {"edits a memo in place",
       [&](TestApp& t) { TestApp::write_file(t.storage_path(), encode_memos_pretty(edit_b())); },
       {"b edited", "content a", "content c", "mine"},
       StoreNoticeKind::Merged},
      {"deletes a memo", [](TestApp& t) { rename_into_place(t.storage_path(), memos_of({"a", "c"})); },
       {"content a", "content c", "mine"}, StoreNoticeKind::Merged},
      {"deletes the file", [](TestApp& t) { fs::remove(t.storage_path()); },
       {"content a", "content b", "content c", "mine"}, std::nullopt},
      {"only touches the file",
       [](TestApp& t) {
         // Only the time stamp changes, by an hour, while the bytes stay the same. The save must
         // not take this for another writer's version, hence no notice.
         fs::last_write_time(t.storage_path(), fs::last_write_time(t.storage_path()) + std::chrono::hours{1});
       },
       {"content a", "content b", "content c", "mine"}, std::nullopt},
      {"leaves a Dropbox conflict copy",
       [](TestApp& t) {
         // The copy holds a as well as y. The a is already in the list and must not appear twice,
         // so the result gains just "content y" and "mine".
         TestApp::write_file(t.storage_path().parent_path() / "memos (Jin's conflicted copy 2026-12-16).json",
                             encode_memos_pretty(memos_of({"a", "y"})));
       },
       {"content a", "content b", "content c", "content y", "mine"}, StoreNoticeKind::ConflictCopies},
      {"leaves an iCloud copy",
       [](TestApp& t) {
         TestApp::write_file(t.storage_path().parent_path() / "memos 2.json", encode_memos_pretty(memos_of({"y"})));
       },
       {"content a", "content b", "content c", "content y", "mine"}, StoreNoticeKind::ConflictCopies},
      {"leaves a Syncthing conflict copy",
       [](TestApp& t) {
         TestApp::write_file(t.storage_path().parent_path() / "memos.sync-conflict-20261216-101530-ABCDEF7.json",
                             encode_memos_pretty(memos_of({"y"})));
       },
       {"content a", "content b", "content c", "content y", "mine"}, StoreNoticeKind::ConflictCopies},
      {"truncates the file",
       [](TestApp& t) {
         // Half of the encoded list lacks its closing bracket and does not decode. The save then
         // has to build on the a, b and c it loaded earlier, not on an empty list.
         const std::string bytes = TestApp::read_file(t.storage_path());
         TestApp::write_file(t.storage_path(), bytes.substr(0, bytes.size() / 2));
       },
       {"content a", "content b", "content c", "mine"}, StoreNoticeKind::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    TestApp t;
    TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a", "b", "c"})));
    ASSERT_TRUE(load_memos(t.app, t.state));
    c.act(t);
    // Taken after the other writer has acted and before the save replaces the file. The unreadable
    // case compares these bytes with the ones put aside.
    const std::string before = fs::exists(t.storage_path()) ? TestApp::read_file(t.storage_path()) : "";
    auto saved = save_new(t, t.state, "mine");
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(contents_of(*saved), c.expected);
    auto on_disk = parse_memos(TestApp::read_file(t.storage_path()));
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(contents_of(*on_disk), c.expected);
    auto notice = t.state.take_notice();
    // Reduces the notice to its kind, so that no notice compares equal to the nullopt in the
    // table.
    EXPECT_EQ(notice ? std::optional(notice->kind) : std::nullopt, c.notice);

    const fs::path data = t.root.path() / "data";
    if (c.notice == StoreNoticeKind::ConflictCopies) {
      // Put away under its own name, and gone from beside the file.
      EXPECT_EQ(names_in(t.storage_path().parent_path()), std::vector<std::string>{"memos.json"});
      const auto kept = names_in(data / "sync-conflicts");
      ASSERT_EQ(kept.size(), 1u);
      // The name it is kept under must still be recognised as a conflict copy.
      EXPECT_EQ(classify_storage_entry(kept[0]), StorageEntry::ConflictCopy);
    }
    if (c.notice == StoreNoticeKind::Unreadable) {
      // The damaged file is kept byte for byte in its own folder, because the save has just
      // written a good list over its place.
      const auto kept = names_in(data / "unreadable");
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(TestApp::read_file(data / "unreadable" / kept[0]), before);
    }
  }
}

// Two states stand for two running copies of the program; what one saves reaches the other through
// the file alone. "there" loaded before "from here" was saved, so its first save must merge that
// memo in. Then "here" deletes b while "there" still has it in its list, and the next save from
// "there" must not bring b back. Of a, b and four saved memos, five remain.
TEST(StoreUnderSync, TwoCopiesOnOneFolderTakingTurnsLoseNothing) {
  TestApp t;
  TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a", "b"})));
  MemoState here;
  MemoState there;
  ASSERT_TRUE(load_memos(t.app, here));
  ASSERT_TRUE(load_memos(t.app, there));

  ASSERT_TRUE(save_new(t, here, "from here"));
  ASSERT_TRUE(save_new(t, there, "from there"));
  ASSERT_TRUE(delete_memos(t.app, here, {"b"}));
  ASSERT_TRUE(save_new(t, there, "from there again"));
  ASSERT_TRUE(save_new(t, here, "from here again"));

  auto on_disk = parse_memos(TestApp::read_file(t.storage_path()));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(contents_of(*on_disk), (std::vector<std::string>{"content a", "from here", "from here again",
                                                             "from there", "from there again"}));
}

TEST(StoreUnderSync, AnEvictedFileIsNeitherReadAsEmptyNorWritten) {
  TestApp t;
  // Only the placeholder is in the folder, with no memos.json beside it. That means the list
  // exists but is not here, which differs from a first run with no file.
  const fs::path placeholder = t.storage_path().parent_path() / ".memos.json.icloud";
  TestApp::write_file(placeholder, "bplist");
  // A legacy list must not stand in for it either.
  TestApp::write_file(t.legacy_path(), encode_memos_pretty(memos_of({"old"})));

  // Load and save must fail with this same text, both before the first load and after an eviction
  // in mid-run.
  const std::string text = "메모 파일을 아직 iCloud에서 내려받지 않았습니다. 잠시 후 다시 시도하세요.";
  auto loaded = load_memos(t.app, t.state);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), text);
  auto saved = save_new(t, t.state, "mine");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), text);
  // A refused save must not create memos.json, since that file would then stand beside the
  // placeholder as a second version of the list.
  EXPECT_FALSE(fs::exists(t.storage_path()));

  // Evicted mid-run: the save waits too, and the board keeps its list.
  fs::remove(placeholder);
  TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a"})));
  ASSERT_TRUE(load_memos(t.app, t.state));
  // One rename plays both halves of an eviction: memos.json goes and the placeholder appears.
  fs::rename(t.storage_path(), placeholder);
  saved = save_new(t, t.state, "mine");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), text);
  EXPECT_FALSE(fs::exists(t.storage_path()));
  // The failed save leaves the state as it was: neither emptied nor holding the unsaved "mine".
  EXPECT_EQ(ids_of(t.state.current()), std::vector<std::string>{"a"});
}

TEST(StoreUnderSync, AFileThatWentAwayDeletesNothingOnLoad) {
  TestApp t;
  TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a", "b"})));
  ASSERT_TRUE(load_memos(t.app, t.state));
  // The state has already read a and b, so the missing file must not empty the list, and the
  // legacy file written next must not replace it.
  fs::remove(t.storage_path());
  TestApp::write_file(t.legacy_path(), encode_memos_pretty(memos_of({"old"})));
  auto loaded = load_memos(t.app, t.state);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(ids_of(*loaded), (std::vector<std::string>{"a", "b"}));
  // The load answers from the state and does not write the file back; that is left to the next
  // save.
  EXPECT_FALSE(fs::exists(t.storage_path()));

  // Nor does the legacy list come back once the board was emptied and the
  // file then went away.
  ASSERT_TRUE(delete_memos(t.app, t.state, {"a", "b"}));
  // The state is now empty because the user deleted everything, not because nothing was read. The
  // save must tell the two apart and end with "mine" alone, without "old".
  fs::remove(t.storage_path());
  auto saved = save_new(t, t.state, "mine");
  ASSERT_TRUE(saved);
  EXPECT_EQ(contents_of(*saved), std::vector<std::string>{"mine"});
}

TEST(StoreUnderSync, LoadMergesConflictCopiesAndSaysWhatItFound) {
  TestApp t;
  TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a"})));
  const fs::path folder = t.storage_path().parent_path();
  TestApp::write_file(folder / "memos 2.json", encode_memos_pretty(memos_of({"b"})));
  TestApp::write_file(folder / "memos 3.json", encode_memos_pretty(memos_of({"c"})));
  TestApp::write_file(folder / "memos 4.json", "[{");  // does not decode: left alone

  auto loaded = load_memos(t.app, t.state);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(ids_of(*loaded), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids_in_file(t.storage_path()), (std::vector<std::string>{"a", "b", "c"}));
  auto notice = t.state.take_notice();
  ASSERT_TRUE(notice);
  // The count is of copies merged: three lie in the folder, but "memos 4.json" does not decode, so
  // the message says 2.
  EXPECT_EQ(notice->message(), "동기화 충돌 사본 2개를 합쳤습니다.");
  // The merged copies have moved to sync-conflicts, while the undecodable one stays where it was
  // found.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"memos 4.json", "memos.json"}));
  EXPECT_EQ(names_in(t.root.path() / "data" / "sync-conflicts"),
            (std::vector<std::string>{"memos 2.json", "memos 3.json"}));
  // The copy that did not decode is not news until it changes.
  EXPECT_FALSE(memos_changed_on_disk(t.app, t.state));

  // Another writer's version since: loading it says so.
  rename_into_place(t.storage_path(), memos_of({"a", "b", "c", "d"}));
  // Asking whether the file changed does not accept the change. The load after it does, which is
  // why the same question then answers false.
  EXPECT_TRUE(memos_changed_on_disk(t.app, t.state));
  ASSERT_TRUE(load_memos(t.app, t.state));
  notice = t.state.take_notice();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->message(), "다른 기기에서 바뀐 메모를 불러왔습니다.");
  EXPECT_FALSE(memos_changed_on_disk(t.app, t.state));
}

TEST(StoreUnderSync, OnlyAnotherWritersChangeIsNews) {
  TestApp t;
  // Before the first load there is nothing to compare the file with, so the answer is false.
  EXPECT_FALSE(memos_changed_on_disk(t.app, t.state)) << "nothing read yet";
  ASSERT_TRUE(load_memos(t.app, t.state));
  ASSERT_TRUE(save_new(t, t.state, "mine"));
  EXPECT_FALSE(memos_changed_on_disk(t.app, t.state)) << "the store's own write";

  fs::last_write_time(t.storage_path(), fs::last_write_time(t.storage_path()) + std::chrono::hours{1});
  EXPECT_FALSE(memos_changed_on_disk(t.app, t.state)) << "a touch";
  // The check just above has already looked at the touched file, so this one must recognise the
  // stamp and answer without another read.
  const int reads = t.fs.reads;
  EXPECT_FALSE(memos_changed_on_disk(t.app, t.state));
  EXPECT_EQ(t.fs.reads, reads) << "an unchanged stamp is not read again";

  // Starts from what is on the disk, "mine" included, so the added x is the only difference the
  // store can notice.
  auto memos = parse_memos(TestApp::read_file(t.storage_path()));
  ASSERT_TRUE(memos);
  memos->push_back(test::make_memo("x"));
  rename_into_place(t.storage_path(), *memos);
  EXPECT_TRUE(memos_changed_on_disk(t.app, t.state));
  fs::remove(t.storage_path());
  EXPECT_FALSE(memos_changed_on_disk(t.app, t.state)) << "a missing file deletes nothing";
}

TEST(StoreUnderSync, TheCommonPathReadsNothing) {
  TestApp t;
  TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a", "b"})));
  ASSERT_TRUE(load_memos(t.app, t.state));
  // Counted after the load, so the save and the clipboard copy must add no read at all. While the
  // file is unchanged, both work from the list in memory.
  const int reads = t.fs.reads;
  ASSERT_TRUE(save_new(t, t.state, "one"));
  ASSERT_TRUE(copy_memo_to_clipboard(t.app, t.state, "a"));
  EXPECT_EQ(t.fs.reads, reads);
  EXPECT_FALSE(t.state.take_notice());
}

// Tasks kept until the test runs them.
class HeldTasks final : public TaskRunner {
 public:
  // Only queues the task, so the test decides when, and whether, it runs.
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void run_all() {
    // The list is emptied before the first task runs. A task that spawns another then adds to the
    // new list, not to the one being walked, and the new task waits for the next run_all.
    for (auto& task : std::exchange(tasks, {})) task();
  }
  std::vector<std::function<void()>> tasks;
};

// The state of a TestApp, for start_read_ahead, which shares it with its task.
std::shared_ptr<MemoState> shared_state(TestApp& t) { return {&t.state, [](MemoState*) {}}; }

// What a load shows: its list or error, its notice and the file after it.
struct LoadOutcome {
  // Empty when the load fails, with error set instead; a load that succeeds leaves error empty.
  std::vector<std::string> ids;
  std::string error;
  std::string notice;
  // The sorted ids in the file, or its raw bytes as a single entry if it does not decode. It is
  // empty when there is no file.
  std::vector<std::string> in_file;
  // Compares all the fields, so a field added later takes part without a change here.
  bool operator==(const LoadOutcome&) const = default;
};

// The load comes first, as it may leave a notice and may rewrite the file; both are looked at
// afterwards.
LoadOutcome load_outcome(TestApp& t) {
  LoadOutcome out;
  auto loaded = load_memos(t.app, t.state);
  if (loaded) {
    out.ids = ids_of(*loaded);
  } else {
    out.error = loaded.error().message();
  }
  if (auto notice = t.state.take_notice()) out.notice = notice->message();
  if (fs::exists(t.storage_path())) {
    const std::string bytes = TestApp::read_file(t.storage_path());
    auto memos = parse_memos(bytes);
    out.in_file = memos ? ids_of(*memos) : std::vector<std::string>{bytes};
  }
  return out;
}

// Runs each case twice: once with a plain load and once with a read ahead before it. The two
// outcomes must be equal, so the read ahead can save a read but cannot change what the user sees.
TEST(StoreReadAhead, TheFirstLoadTakesItOnlyWhileTheFileIsAsItWasRead) {
  struct Case {
    const char* name;
    std::function<void(TestApp&)> before;   // the disk when the read ahead runs
    std::function<void(TestApp&)> between;  // what changes before the first load
    bool taken;                             // the load does not read the file again
  };
  auto storage = [](std::initializer_list<const char*> ids) {
    // The ids are copied into a vector because the array behind an initializer_list does not
    // outlive the call, while the returned function runs later. The pointers themselves stay good,
    // as they point at string literals.
    return [ids = std::vector<const char*>(ids)](TestApp& t) {
      MemoList memos;
      for (const char* id : ids) memos.push_back(test::make_memo(id));
      order_memos(memos);
      TestApp::write_file(t.storage_path(), encode_memos_pretty(memos));
    };
  };
  auto nothing = [](TestApp&) {};
  const Case cases[] = {
      {"unchanged", storage({"a", "b"}), nothing, true},
      {"another writer's version renamed into place", storage({"a", "b"}),
       [](TestApp& t) { rename_into_place(t.storage_path(), memos_of({"a", "b", "c"})); }, false},
      {"edited in place", storage({"a", "b"}),
       [](TestApp& t) { TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a", "x", "y"}))); },
       false},
      {"gone, a legacy list left", storage({"a", "b"}),
       [](TestApp& t) {
         fs::remove(t.storage_path());
         TestApp::write_file(t.legacy_path(), encode_memos_pretty(memos_of({"old"})));
       },
       false},
      {"only a legacy list",
       [](TestApp& t) { TestApp::write_file(t.legacy_path(), encode_memos_pretty(memos_of({"old"}))); }, nothing,
       false},
      {"a file that does not decode", [](TestApp& t) { TestApp::write_file(t.storage_path(), "[{"); }, nothing, false},
      {"a conflict copy since", storage({"a"}),
       [](TestApp& t) {
         // The copy appears after the read ahead, but memos.json itself is unchanged, so its bytes
         // can still be used. The copy must be merged all the same, as in the plain load.
         TestApp::write_file(t.storage_path().parent_path() / "memos 2.json", encode_memos_pretty(memos_of({"b"})));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp plain;
    c.before(plain);
    c.between(plain);
    // The count is taken just before the load, so the difference covers that load and not the
    // preparation.
    const int plain_reads = plain.fs.reads;
    const LoadOutcome expected = load_outcome(plain);
    const int plain_load_reads = plain.fs.reads - plain_reads;

    TestApp t;
    HeldTasks tasks;
    t.app.tasks = &tasks;
    c.before(t);
    // The pointer from shared_state has a deleter that does nothing, so it does not keep the state
    // alive. The TestApp must outlive the task that holds it.
    start_read_ahead(t.app, shared_state(t));
    tasks.run_all();
    c.between(t);
    // Taken after the read ahead has run, so its own read is not charged to the load.
    const int reads = t.fs.reads;
    EXPECT_EQ(load_outcome(t), expected);
    if (c.taken) {
      // Exactly one read is saved, that of memos.json. If the plain load needs two reads, for the
      // file and a conflict copy, this one must need one. Where taken is false, only the outcome
      // is checked.
      EXPECT_EQ(t.fs.reads - reads, plain_load_reads - 1) << "the load read the file again";
    }
    // The first load clears what was read ahead even if it could not use it, so a later load
    // cannot pick up old bytes.
    EXPECT_FALSE(t.state.take_read_ahead()) << "nothing is kept after the load";
  }
}

TEST(StoreReadAhead, TheLoadWaitsForAReadUnderWayAndNeverForOneThatCannotRun) {
  {
    TestApp t;
    HeldTasks tasks;
    t.app.tasks = &tasks;
    TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a", "b"})));
    start_read_ahead(t.app, shared_state(t));
    // The 50 milliseconds let load_memos start while the task is still waiting to run. A load that
    // did not wait would read the file itself, and the count below would be 2.
    std::thread late([&tasks] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      tasks.run_all();
    });
    auto loaded = load_memos(t.app, t.state);
    // Joined before any assertion that can leave the test, because destroying a thread that is
    // still joinable ends the program.
    late.join();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ids_of(*loaded), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(t.fs.reads, 1) << "the file is read once, ahead";
  }
  {
    // A runner that drops the task: the load reads the file itself.
    TestApp t;
    // Held by pointer so that the runner can be destroyed while the rest of the block goes on.
    auto tasks = std::make_unique<HeldTasks>();
    t.app.tasks = tasks.get();
    TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a"})));
    start_read_ahead(t.app, shared_state(t));
    // Destroys the queued task without running it. The load must notice that no result can come;
    // if it waited regardless, the test would hang here.
    tasks.reset();
    // The app must not keep a pointer to the runner just destroyed.
    t.app.tasks = nullptr;
    auto loaded = load_memos(t.app, t.state);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ids_of(*loaded), std::vector<std::string>{"a"});
  }
}

TEST(StoreReadAhead, AWriteBeforeTheFirstLoadLeavesItUnused) {
  TestApp t;
  HeldTasks tasks;
  t.app.tasks = &tasks;
  TestApp::write_file(t.storage_path(), encode_memos_pretty(memos_of({"a"})));
  start_read_ahead(t.app, shared_state(t));
  tasks.run_all();
  // This state has not loaded anything yet, so the save has to find its own base. It may use the
  // read ahead for that, but must not leave it for the load that follows.
  ASSERT_TRUE(save_new(t, t.state, "mine"));
  EXPECT_FALSE(t.state.take_read_ahead()) << "the write's base replaces it";
  auto loaded = load_memos(t.app, t.state);
  ASSERT_TRUE(loaded);
  // Two memos: "content a" from the file and the saved "mine".
  EXPECT_EQ(contents_of(*loaded).size(), 2u);
}

// Only names are classified here; no file is made. The near misses mark the limits: "memos2.json"
// lacks the space before the number, "memos (old).json" has brackets but no conflict wording, and
// a Syncthing name with 2026 in place of the full date 20261216 is not accepted.
TEST(StoreUnderSync, StorageFolderNames) {
  const std::pair<const char*, StorageEntry> cases[] = {
      {"memos.json", StorageEntry::StorageFile},
      {".memos.json.icloud", StorageEntry::Placeholder},
      {".memos.json.AbCd1234.tmp", StorageEntry::Temporary},
      {"memos (Jin's conflicted copy 2026-12-16).json", StorageEntry::ConflictCopy},
      {"memos (conflicted copy 2026-12-16 101530).json", StorageEntry::ConflictCopy},
      {"memos 2.json", StorageEntry::ConflictCopy},
      {"memos 12.json", StorageEntry::ConflictCopy},
      {"memos.sync-conflict-20261216-101530-ABCDEF7.json", StorageEntry::ConflictCopy},
      {"memos (old).json", StorageEntry::Other},
      {"memos 2.json.bak", StorageEntry::Other},
      {"memos2.json", StorageEntry::Other},
      {"memos.sync-conflict-2026-101530-ABCDEF7.json", StorageEntry::Other},
      {".memos.json.tmp", StorageEntry::Other},
      {"notes.json", StorageEntry::Other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(classify_storage_entry(name), kind) << name;
}

}  // namespace
}  // namespace wendle
