#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/test_app.h"
#include "wendle/commands.h"

namespace wendle {
namespace {

using test::at;
using test::make_memo;
using test::TestApp;

SaveMemoPayload payload(std::optional<std::string> id, std::string title, std::string content,
                        std::string color = "sky") {
  return {std::move(id), std::move(title), std::move(content), std::move(color)};
}

// Stores `memos` as the board and fills the cache, as a page start would.
void seed(TestApp& t, MemoList memos) {
  ASSERT_TRUE(finalize_and_store(t.app, t.state, std::move(memos)));
}

std::vector<std::string> board(const MemoList& memos) {
  std::vector<std::string> out;
  for (const Memo& m : memos) out.push_back((m.pinned ? "*" : "") + m.id + std::to_string(m.sort_order));
  return out;
}

TEST(SaveMemo, CreatesATrimmedMemoAtTheBottom) {
  TestApp t;
  seed(t, {make_memo("p", true), make_memo("a", false, 0), make_memo("b", false, 1)});
  t.clock_value = at("2025-06-01T12:00:00.5Z");
  auto r = save_memo(t.app, t.state, payload(std::nullopt, "  제목  ", "\u3000\n  line 1\n\n  line 2  \n\n", "teal"));
  ASSERT_TRUE(r) << r.error().message();
  const Memo& m = r->back();
  EXPECT_TRUE(std::regex_match(m.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << m.id;
  EXPECT_EQ(m.title, "제목");
  EXPECT_EQ(m.content, "line 1\n\n  line 2");
  EXPECT_EQ(m.color, "amber");
  EXPECT_TRUE(m.completed);
  EXPECT_FALSE(m.pinned);
  EXPECT_EQ(m.use_count, 0u);
  EXPECT_EQ(m.sort_order, 2);
  EXPECT_EQ(m.created_at, t.clock_value);
  EXPECT_EQ(m.updated_at, t.clock_value);
  EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty(*r));
}

TEST(SaveMemo, NewMemoPositions) {
  struct Case {
    MemoList board;
    std::int64_t position;
  } cases[] = {
      {{}, 0},
      {{make_memo("p1", true, 0), make_memo("p2", true, 1)}, 0},
      {{make_memo("a", false, 0), make_memo("b", false, 1), make_memo("c", false, 2), make_memo("d", false, 3),
        make_memo("e", false, 4), make_memo("p", true, 7)},
       5},
  };
  for (auto& c : cases) {
    TestApp t;
    if (!c.board.empty()) seed(t, c.board);
    auto r = save_memo(t.app, t.state, payload(std::nullopt, "t", "c"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->back().sort_order, c.position);
    EXPECT_FALSE(r->back().pinned);
  }
}

TEST(SaveMemo, UpdateKeepsPinPlaceCountAndCreation) {
  TestApp t;
  Memo pinned = make_memo("x", true, 0, at("2025-01-01T00:00:00Z"));
  pinned.use_count = 4;
  seed(t, {make_memo("q", true, 1), pinned, make_memo("u")});
  t.clock_value = at("2025-02-02T00:00:00Z");
  auto r = save_memo(t.app, t.state, payload("x", "new", "body", "rose"));
  ASSERT_TRUE(r);
  EXPECT_EQ(board(*r), (std::vector<std::string>{"*x0", "*q1", "u0"}));
  const Memo& m = r->front();
  EXPECT_EQ(m.title, "new");
  EXPECT_EQ(m.color, "rose");
  EXPECT_EQ(m.use_count, 4u);
  EXPECT_EQ(m.created_at, at("2025-01-01T00:00:00Z"));
  EXPECT_EQ(m.updated_at, t.clock_value);
}

TEST(SaveMemo, FailuresInCheckOrderChangeNothing) {
  struct Case {
    SaveMemoPayload p;
    const char* text;
  } cases[] = {
      {payload(std::nullopt, " \u3000", "\n"), "메모 제목이 비어 있습니다."},
      {payload(std::nullopt, "t", " \t\n"), "메모 내용이 비어 있습니다."},
      {payload("missing", "t", "c"), "메모를 찾을 수 없습니다."},
  };
  for (const auto& c : cases) {
    TestApp t;
    seed(t, {make_memo("a")});
    const std::string before = TestApp::read_file(t.storage_path());
    auto r = save_memo(t.app, t.state, c.p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
    EXPECT_EQ(TestApp::read_file(t.storage_path()), before);
    EXPECT_EQ(t.state.current().list(), MemoList{make_memo("a")});
  }
}

TEST(SaveMemo, UndecodableFileIsNeverOverwrittenWhileTheCacheIsEmpty) {
  TestApp t;
  TestApp::write_file(t.storage_path(), "[{\"id\":");
  for (int i = 0; i < 2; ++i) {
    auto r = save_memo(t.app, t.state, payload(std::nullopt, "t", "c"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, MemoErrorKind::Json);
  }
  EXPECT_EQ(TestApp::read_file(t.storage_path()), "[{\"id\":");
}

TEST(CopyMemo, CountsUsesAndKeepsOrder) {
  TestApp t;
  seed(t, {make_memo("a"), make_memo("b", false, 1)});
  t.clock_value = at("2030-01-01T00:00:00Z");
  ASSERT_TRUE(copy_memo_to_clipboard(t.app, t.state, "b"));
  auto r = copy_memo_to_clipboard(t.app, t.state, "b");
  ASSERT_TRUE(r);
  EXPECT_EQ(board(*r), (std::vector<std::string>{"a0", "b1"}));
  EXPECT_EQ(r->at(1).use_count, 2u);
  EXPECT_EQ(r->at(1).updated_at, t.clock_value);
  EXPECT_EQ(t.clipboard.writes, (std::vector<std::string>{"content b", "content b"}));
}

TEST(CopyMemo, Failures) {
  Memo unfinished = make_memo("u");
  unfinished.completed = false;
  struct Case {
    const char* id;
    std::optional<std::string> clipboard_failure;
    const char* text;
  } cases[] = {
      {"nope", std::nullopt, "메모를 찾을 수 없습니다."},
      {"u", std::nullopt, "메모 내용이 비어 있습니다."},
      {"a", "no display", "클립보드 작업 중 오류가 발생했습니다: no display"},
  };
  for (const auto& c : cases) {
    TestApp t;
    seed(t, {make_memo("a"), unfinished});
    const std::string before = TestApp::read_file(t.storage_path());
    t.clipboard.failure = c.clipboard_failure;
    auto r = copy_memo_to_clipboard(t.app, t.state, c.id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
    EXPECT_TRUE(t.clipboard.writes.empty());
    EXPECT_EQ(TestApp::read_file(t.storage_path()), before);
  }
  // Saving the unfinished memo once makes it copyable.
  TestApp t;
  seed(t, {unfinished});
  ASSERT_TRUE(save_memo(t.app, t.state, payload("u", "t", "c")));
  EXPECT_TRUE(copy_memo_to_clipboard(t.app, t.state, "u"));
}

TEST(CopyMemo, StoreFailureKeepsCountOutOfCacheAndFile) {
  TestApp t;
  seed(t, {make_memo("a")});
  const std::string before = TestApp::read_file(t.storage_path());
  t.fs.fail_at = test::FaultyFileSystem::Step::Write;
  auto r = copy_memo_to_clipboard(t.app, t.state, "a");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, MemoErrorKind::Io);
  EXPECT_EQ(t.clipboard.writes.size(), 1u);
  EXPECT_EQ(t.state.current().list().at(0).use_count, 0u);
  EXPECT_EQ(TestApp::read_file(t.storage_path()), before);
  t.fs.fail_at = test::FaultyFileSystem::Step::None;
  auto next = copy_memo_to_clipboard(t.app, t.state, "a");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->at(0).use_count, 1u);
}

TEST(TogglePin, PinGoesToTheEndOfThePinnedBlockUnpinToTheBottom) {
  TestApp t;
  seed(t, {make_memo("p", true, 0), make_memo("a", false, 0), make_memo("b", false, 1), make_memo("c", false, 2),
           make_memo("d", false, 3), make_memo("e", false, 4)});
  t.clock_value = at("2031-01-01T00:00:00Z");
  auto pinned = toggle_pin(t.app, t.state, "c");
  ASSERT_TRUE(pinned);
  EXPECT_EQ(board(*pinned), (std::vector<std::string>{"*p0", "*c1", "a0", "b1", "d2", "e3"}));
  EXPECT_EQ(pinned->at(1).updated_at, t.clock_value);

  auto unpinned = toggle_pin(t.app, t.state, "p");
  ASSERT_TRUE(unpinned);
  EXPECT_EQ(board(*unpinned), (std::vector<std::string>{"*c0", "a0", "b1", "d2", "e3", "p4"}));

  auto missing = toggle_pin(t.app, t.state, "zz");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "메모를 찾을 수 없습니다.");
}

TEST(DeleteMemos, RemovesSetAndAlwaysRewrites) {
  TestApp t;
  seed(t, {make_memo("a"), make_memo("b", false, 1), make_memo("c", false, 2)});
  auto r = delete_memos(t.app, t.state, {"b", "b", "nope"});
  ASSERT_TRUE(r);
  EXPECT_EQ(board(*r), (std::vector<std::string>{"a0", "c1"}));

  // Unknown ids only: the file is rewritten with the unchanged list.
  TestApp::write_file(t.storage_path(), "hand edit, unseen by the cache");
  auto same = delete_memos(t.app, t.state, {"zz"});
  ASSERT_TRUE(same);
  EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty(*same));

  auto all = delete_memos(t.app, t.state, {"a", "c"});
  ASSERT_TRUE(all);
  EXPECT_EQ(TestApp::read_file(t.storage_path()), "[]");
}

TEST(DeleteMemos, EmptySelectionFailsBeforeReading) {
  TestApp t;
  TestApp::write_file(t.storage_path(), "not json");
  auto r = delete_memos(t.app, t.state, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "선택된 메모가 없습니다.");
  EXPECT_EQ(t.fs.reads, 0);
}

// A board whose memos differ in every field a restore must bring back.
MemoList varied_board() {
  MemoList memos;
  const char* colors[] = {"rose", "ink", "sky", "lime", "gold", "slate", "violet"};
  for (int i = 0; i < 7; ++i) {
    const bool pinned = i < 2;
    Memo m = make_memo(std::string(1, static_cast<char>('a' + i)), pinned, pinned ? i : i - 2,
                       at("2025-03-0" + std::to_string(i + 1) + "T10:20:30.125Z"));
    m.title = "제목 " + m.id;
    m.content = "줄 1\n  줄 2 " + m.id;
    m.color = colors[i];
    m.use_count = static_cast<std::uint64_t>(i * 3);
    m.created_at = at("2024-12-31T23:59:59.000001Z");
    memos.push_back(m);
  }
  return memos;
}

TEST(RestoreMemos, UndoesADeleteByteForByte) {
  // Pinned a, b; normal c, d, e, f, g.
  const std::vector<std::vector<std::string>> deletions = {
      {"c"}, {"g"}, {"a"}, {"d", "f"}, {"f", "c", "b"}, {"a", "b", "c", "d", "e", "f", "g"}};
  for (const auto& ids : deletions) {
    TestApp t;
    seed(t, varied_board());
    const std::string before = TestApp::read_file(t.storage_path());
    const MemoList board_before = t.state.current().list();
    MemoList deleted;
    for (const Memo& m : board_before) {
      if (std::find(ids.begin(), ids.end(), m.id) != ids.end()) deleted.push_back(m);
    }
    ASSERT_TRUE(delete_memos(t.app, t.state, ids));
    // The page sends them in selection order, not board order.
    std::reverse(deleted.begin(), deleted.end());
    t.clock_value = at("2040-01-01T00:00:00Z");
    auto r = restore_memos(t.app, t.state, deleted);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(TestApp::read_file(t.storage_path()), before) << ids.front();
    EXPECT_EQ(t.state.current().list(), board_before);
  }
}

TEST(RestoreMemos, PlacesAreClampedToTheBlockAndColoursNormalised) {
  TestApp t;
  seed(t, {make_memo("p", true, 0), make_memo("a", false, 0), make_memo("b", false, 1)});
  Memo far = make_memo("far", false, 40);
  far.color = "teal";
  Memo front = make_memo("front", false, -3);
  Memo pin = make_memo("pin", true, 9);
  auto r = restore_memos(t.app, t.state, {far, front, pin});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(board(*r), (std::vector<std::string>{"*p0", "*pin1", "front0", "a1", "b2", "far3"}));
  EXPECT_EQ(r->at(5).color, "amber");
}

TEST(RestoreMemos, RefusalsWriteNothing) {
  struct Case {
    MemoList memos;
    const char* text;
  } cases[] = {
      {{make_memo("b")}, "같은 ID의 메모가 이미 있습니다."},
      {{make_memo("new"), make_memo("a", true)}, "같은 ID의 메모가 이미 있습니다."},
      {{make_memo("twice"), make_memo("twice", false, 3)}, "같은 ID의 메모가 이미 있습니다."},
      {{}, "선택된 메모가 없습니다."},
  };
  for (const auto& c : cases) {
    TestApp t;
    seed(t, {make_memo("a"), make_memo("b", false, 1)});
    const std::string before = TestApp::read_file(t.storage_path());
    auto r = restore_memos(t.app, t.state, c.memos);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
    EXPECT_EQ(TestApp::read_file(t.storage_path()), before);
    EXPECT_EQ(t.state.current().size(), 2u);
  }
}

}  // namespace
}  // namespace wendle
