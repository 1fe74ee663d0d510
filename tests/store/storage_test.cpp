#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_app.h"
#include "wendle/commands.h"
#include "wendle/store.h"

namespace wendle {
namespace {

using test::TestApp;
using Step = test::FaultyFileSystem::Step;
namespace fs = std::filesystem;

struct stat lstat_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

unsigned mode_of(const fs::path& p) { return lstat_of(p).st_mode & 07777; }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

uid_t nobody_id() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

// Runs `body` as an ordinary user and returns its failure text (empty on
// success). Root passes every permission check, so under root the body runs
// in a child process that has become `nobody`; otherwise it runs here.
std::string as_ordinary_user(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const uid_t nobody = nobody_id();
    std::string failure = ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0
                              ? body()
                              : "cannot become nobody";
    (void)!::write(pipe_fds[1], failure.data(), failure.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string failure;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) failure.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child did not finish";
  return failure;
}

std::string memo_json(const std::string& id, const std::string& more = "") {
  return R"({"id":")" + id +
         R"(","content":"c","completed":true,"use_count":0,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z")" +
         more + "}";
}

TEST(Storage, NoFilesGivesEmptyListAndCreatesNothing) {
  TestApp t;
  auto memos = read_memos(t.app);
  ASSERT_TRUE(memos);
  EXPECT_TRUE(memos->empty());
  EXPECT_FALSE(std::filesystem::exists(t.root.path() / "Documents"));
}

TEST(Storage, ReadFailuresCarryTheirPrefix) {
  struct Case {
    const char* name;
    std::function<void(TestApp&)> setup;
    const char* prefix;
  } cases[] = {
      {"zero bytes", [](TestApp& t) { TestApp::write_file(t.storage_path(), ""); }, "메모 데이터 직렬화 중 오류가 발생했습니다: "},
      {"malformed", [](TestApp& t) { TestApp::write_file(t.storage_path(), "[{"); }, "메모 데이터 직렬화 중 오류가 발생했습니다: "},
      {"one bad memo", [](TestApp& t) { TestApp::write_file(t.storage_path(), "[" + memo_json("a") + R"(,{"id":"b"}])"); },
       "메모 데이터 직렬화 중 오류가 발생했습니다: missing field"},
      {"not UTF-8", [](TestApp& t) { TestApp::write_file(t.storage_path(), "[\"\xff\"]"); }, "파일 작업 중 오류가 발생했습니다: "},
      {"a folder", [](TestApp& t) { std::filesystem::create_directories(t.storage_path()); }, "파일 작업 중 오류가 발생했습니다: "},
      {"no Documents folder", [](TestApp& t) { t.paths.documents.reset(); }, "문서 폴더 경로를 찾을 수 없습니다."},
      {"no data folder for the legacy lookup", [](TestApp& t) { t.paths.data.reset(); }, "문서 폴더 경로를 찾을 수 없습니다."},
      {"undecodable legacy file", [](TestApp& t) { TestApp::write_file(t.legacy_path(), "nope"); }, "메모 데이터 직렬화 중 오류가 발생했습니다: "},
  };
  for (auto& c : cases) {
    TestApp t;
    c.setup(t);
    auto memos = read_memos(t.app);
    ASSERT_FALSE(memos) << c.name;
    EXPECT_EQ(memos.error().message().rfind(c.prefix, 0), 0u) << c.name << ": " << memos.error().message();
  }
  TestApp t;
  TestApp::write_file(t.storage_path(), "[]");
  auto empty = read_memos(t.app);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Storage, RepairsTitlesAndColours) {
  struct Case {
    std::string members;
    std::string title;
    std::string color;
  } cases[] = {
      {R"(,"content":"\n  첫 줄  \r\n둘째")", "첫 줄", "amber"},
      {R"(,"title":"   ","content":"\r\n \n줄")", "줄", "amber"},
      {R"(,"title":"\u3000","content":" \n \r\n")", "제목 없음", "amber"},
      {R"(,"content":"가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나")", "가나다라마바사아자차카타파하가나다라마바사아자차카타파하", "amber"},
      {R"(,"title":" kept ","color":"sky")", " kept ", "sky"},
      {R"(,"title":"t","color":"Sky")", "t", "amber"},
      {R"(,"title":"t","color":" sky")", "t", "amber"},
      {R"(,"title":"t","color":"teal")", "t", "amber"},
  };
  for (const auto& c : cases) {
    TestApp t;
    // The later "content" member replaces the default one in memo_json.
    std::string memo = memo_json("a");
    memo.pop_back();
    std::string members = c.members;
    if (members.find("\"content\"") != std::string::npos) {
      memo = R"({"id":"a","completed":true,"use_count":0,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z")";
    }
    TestApp::write_file(t.storage_path(), "[" + memo + members + "}]");
    auto memos = read_memos(t.app);
    ASSERT_TRUE(memos) << c.members << memos.error().message();
    EXPECT_EQ(memos->at(0).title, c.title) << c.members;
    EXPECT_EQ(memos->at(0).color, c.color) << c.members;
  }
}

TEST(Storage, ReadingRepairsNothingOnDisk) {
  TestApp t;
  const std::string bytes = "[" + memo_json("b", R"(,"sort_order":4)") + "," + memo_json("a", R"(,"color":"x")") + "]";
  TestApp::write_file(t.storage_path(), bytes);
  auto memos = read_memos(t.app);
  ASSERT_TRUE(memos);
  EXPECT_EQ(memos->at(0).id, "a");
  EXPECT_EQ(memos->at(1).sort_order, 1);
  EXPECT_EQ(TestApp::read_file(t.storage_path()), bytes);
}

TEST(Storage, LegacyFileMigratesOnce) {
  TestApp t;
  const std::string legacy = "[" + memo_json("old", R"(,"pinned":true,"sort_order":3,"extra":1)") + "," +
                             R"({"id":"new","content":"c","completed":true,"use_count":0,"created_at":"2025-01-02T09:00:00+09:00","updated_at":"2025-01-01T00:00:00Z"}])";
  TestApp::write_file(t.legacy_path(), legacy);

  auto memos = read_memos(t.app);
  ASSERT_TRUE(memos) << memos.error().message();
  ASSERT_EQ(memos->size(), 2u);
  EXPECT_EQ(memos->at(0).id, "old");
  EXPECT_EQ(memos->at(0).sort_order, 0);
  EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty(*memos));
  EXPECT_NE(TestApp::read_file(t.storage_path()).find("\"created_at\": \"2025-01-02T00:00:00Z\""), std::string::npos);
  EXPECT_EQ(TestApp::read_file(t.legacy_path()), legacy);

  // From now on only the storage file counts.
  TestApp::write_file(t.legacy_path(), "[]");
  auto again = read_memos(t.app);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 2u);
}

TEST(Storage, LegacyMigrationWriteFailureReturnsTheError) {
  TestApp t;
  TestApp::write_file(t.legacy_path(), "[" + memo_json("a") + "]");
  t.fs.fail_at = Step::Write;
  auto memos = read_memos(t.app);
  ASSERT_FALSE(memos);
  EXPECT_EQ(memos.error().kind, MemoErrorKind::Io);
  EXPECT_FALSE(std::filesystem::exists(t.storage_path()));
}

TEST(Storage, PersistFailuresLeaveTheOldFileWhole) {
  for (Step step : {Step::CreateDirectories, Step::Write, Step::Rename}) {
    TestApp t;
    const std::string old_bytes = "[" + memo_json("a") + "]";
    TestApp::write_file(t.storage_path(), old_bytes);
    t.fs.fail_at = step;
    auto stored = persist_memos(t.app, {test::make_memo("x")});
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), "파일 작업 중 오류가 발생했습니다: No space left on device (os error 28)");
    EXPECT_EQ(TestApp::read_file(t.storage_path()), old_bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.storage_path().parent_path()), {}), 1)
        << "a temporary file was left behind";
  }
}

TEST(Storage, FolderFlushFailureStillStores) {
  TestApp t;
  t.fs.fail_at = Step::SyncDir;
  ASSERT_TRUE(persist_memos(t.app, {test::make_memo("x")}));
  EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty({test::make_memo("x")}));
}

TEST(Storage, PersistCreatesTheFolderAndWritesThroughALink) {
  TestApp t;
  ASSERT_TRUE(persist_memos(t.app, {}));
  EXPECT_EQ(TestApp::read_file(t.storage_path()), "[]");

  const auto real = t.root.path() / "elsewhere" / "real.json";
  TestApp::write_file(real, "[]");
  std::filesystem::remove(t.storage_path());
  std::filesystem::create_symlink("../../elsewhere/real.json", t.storage_path());
  ASSERT_TRUE(persist_memos(t.app, {test::make_memo("x")}));
  EXPECT_TRUE(std::filesystem::is_symlink(t.storage_path()));
  EXPECT_EQ(TestApp::read_file(real), encode_memos_pretty({test::make_memo("x")}));
}

// What an attacker or an odd system can leave at the storage path. Each read
// fails at once with the Io text, without reading a byte or waiting, and no
// later command writes over the entry while nothing was read.
TEST(Storage, OddEntriesAreRefusedAndNeverWrittenOver) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    const char* detail;
  } cases[] = {
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"sparse file over 256 MiB",
       [](const fs::path& p) {
         TestApp::write_file(p, "[]");
         fs::resize_file(p, (std::uintmax_t{256} << 20) + 1);
       },
       "File too large"},
  };
  for (const auto& c : cases) {
    TestApp t;
    fs::create_directories(t.storage_path().parent_path());
    c.plant(t.storage_path());
    const struct stat before = lstat_of(t.storage_path());

    auto memos = read_memos(t.app);
    ASSERT_FALSE(memos) << c.name;
    EXPECT_EQ(memos.error().kind, MemoErrorKind::Io) << c.name;
    EXPECT_EQ(memos.error().message().rfind("파일 작업 중 오류가 발생했습니다: ", 0), 0u) << c.name;
    EXPECT_NE(memos.error().detail.find(c.detail), std::string::npos) << c.name << ": " << memos.error().detail;

    auto saved = save_memo(t.app, t.state, {std::nullopt, "t", "c", "sky"});
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error(), memos.error()) << c.name;
    const struct stat after = lstat_of(t.storage_path());
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    EXPECT_EQ(after.st_size, before.st_size) << c.name;
    EXPECT_EQ(names_in(t.storage_path().parent_path()), std::vector<std::string>{"memos.json"}) << c.name;
  }
}

// Memos hold passwords and account numbers: what a save creates is private,
// what it replaces keeps who may read it, and entries planted beside the
// file are never written through.
TEST(Storage, WritesKeepTheFilePrivateAndFollowNoPlantedLink) {
  const MemoList list = {test::make_memo("x")};
  const bool root = ::geteuid() == 0;

  {  // A fresh folder and file, whatever the umask allows.
    TestApp t;
    const mode_t old_mask = ::umask(0);
    ASSERT_TRUE(persist_memos(t.app, list));
    ::umask(old_mask);
    EXPECT_EQ(mode_of(t.storage_path().parent_path()), 0700u);
    EXPECT_EQ(mode_of(t.storage_path()), 0600u);
  }
  {  // chmod 600 on the file behind a link survives the save; so does the link.
    TestApp t;
    const auto real = t.root.path() / "elsewhere" / "real.json";
    TestApp::write_file(real, "[]");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(t.storage_path().parent_path());
    fs::create_symlink(real, t.storage_path());
    ASSERT_TRUE(persist_memos(t.app, list));
    EXPECT_TRUE(fs::is_symlink(t.storage_path()));
    EXPECT_EQ(mode_of(real), 0600u);
    EXPECT_EQ(TestApp::read_file(real), encode_memos_pretty(list));
  }
  {  // Other bits, owner and group are kept too (another owner only as root).
    TestApp t;
    TestApp::write_file(t.storage_path(), "[]");
    ASSERT_EQ(::chmod(t.storage_path().c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown(t.storage_path().c_str(), nobody_id(), nobody_id()), 0);
    }
    const struct stat before = lstat_of(t.storage_path());
    ASSERT_TRUE(persist_memos(t.app, list));
    const struct stat after = lstat_of(t.storage_path());
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
  {  // Links planted under the old fixed temporary name and under a name of
     // the new form are left alone, and so are the files they point to.
    TestApp t;
    const auto victim = t.root.path() / "victim.txt";
    TestApp::write_file(victim, "victim");
    TestApp::write_file(t.storage_path(), "[]");
    const auto folder = t.storage_path().parent_path();
    fs::create_symlink(victim, folder / ".memos.json.tmp");
    fs::create_symlink(victim, folder / ".memos.json.AAAAAAAA.tmp");
    ASSERT_TRUE(persist_memos(t.app, list));
    EXPECT_EQ(TestApp::read_file(victim), "victim");
    EXPECT_FALSE(fs::is_symlink(t.storage_path()));
    EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty(list));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{".memos.json.AAAAAAAA.tmp", ".memos.json.tmp", "memos.json"}));
  }
}

// A folder the user may not write, holding a file the user may: the save
// rewrites the file in place. Root ignores permissions, so under root the
// save runs as `nobody` (see as_ordinary_user).
TEST(Storage, ReadOnlyFolderWithWritableFileStillSaves) {
  TestApp t;
  const MemoList list = {test::make_memo("x")};
  // Longer than what replaces it: the rewrite must also cut the old tail.
  TestApp::write_file(t.storage_path(), std::string(4000, ' ') + "[]");
  const auto folder = t.storage_path().parent_path();
  if (::geteuid() == 0) {
    for (const fs::path& p : {t.root.path(), t.root.path() / "Documents", folder}) ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    ASSERT_EQ(::chown(t.storage_path().c_str(), nobody_id(), nobody_id()), 0);
  } else {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  }
  ASSERT_EQ(::chmod(t.storage_path().c_str(), 0600), 0);
  const ino_t inode = lstat_of(t.storage_path()).st_ino;

  const std::string failure = as_ordinary_user([&]() -> std::string {
    auto stored = persist_memos(t.app, list);
    return stored ? "" : stored.error().message();
  });
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty(list));
  EXPECT_EQ(lstat_of(t.storage_path()).st_ino, inode);
  EXPECT_EQ(mode_of(t.storage_path()), 0600u);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"memos.json"});

  // A file the user may not write either stays a failure, and unchanged.
  ASSERT_EQ(::chmod(t.storage_path().c_str(), 0400), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  }
  const std::string refused = as_ordinary_user([&]() -> std::string {
    auto stored = persist_memos(t.app, {});
    return stored ? "" : stored.error().message();
  });
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(refused, "파일 작업 중 오류가 발생했습니다: Permission denied (os error 13)");
  EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty(list));
}

// A group the new file cannot take gets no permissions: the replacement is
// never readable by more people than the file it replaces.
TEST(Storage, GroupThatCannotBeKeptLosesItsBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file whose group its owner is not in, which only root can make";
  TestApp t;
  TestApp::write_file(t.storage_path(), "[]");
  const auto folder = t.storage_path().parent_path();
  for (const fs::path& p : {t.root.path(), t.root.path() / "Documents"}) ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), nobody_id(), nobody_id()), 0);
  ASSERT_EQ(::chown(t.storage_path().c_str(), nobody_id(), 0), 0);
  ASSERT_EQ(::chmod(t.storage_path().c_str(), 0640), 0);
  const std::string failure = as_ordinary_user([&]() -> std::string {
    auto stored = persist_memos(t.app, {test::make_memo("x")});
    return stored ? "" : stored.error().message();
  });
  EXPECT_EQ(failure, "");
  const struct stat after = lstat_of(t.storage_path());
  EXPECT_EQ(after.st_uid, nobody_id());
  EXPECT_NE(after.st_gid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
}

TEST(Storage, LeftoversOfACutOffWriteAreClearedByTheNextSave) {
  TestApp t;
  TestApp::write_file(t.storage_path(), "[]");
  const auto folder = t.storage_path().parent_path();
  TestApp::write_file(folder / ".memos.json.Ab3dEf9h.tmp", "[half");
  TestApp::write_file(folder / ".memos.json.short.tmp", "not ours");
  ASSERT_TRUE(persist_memos(t.app, {}));
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{".memos.json.short.tmp", "memos.json"}));
}

}  // namespace
}  // namespace wendle
