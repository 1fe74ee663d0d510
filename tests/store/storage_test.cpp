#include <gtest/gtest.h>

#include "support/test_app.h"
#include "wendle/store.h"

namespace wendle {
namespace {

using test::TestApp;
using Step = test::FaultyFileSystem::Step;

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

}  // namespace
}  // namespace wendle
