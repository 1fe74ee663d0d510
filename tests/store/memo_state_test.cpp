#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <tuple>

#include "support/test_app.h"
#include "wendle/store.h"

namespace wendle {
namespace {

using test::at;
using test::make_memo;
using test::TestApp;

std::vector<std::string> ids(const MemoList& memos) {
  std::vector<std::string> out;
  for (const Memo& m : memos) out.push_back(m.id);
  return out;
}

TEST(OrderMemos, PinnedFirstThenPositionThenNewest) {
  MemoList memos = {make_memo("u7", false, 7), make_memo("p5", true, 5), make_memo("u0", false, 0),
                    make_memo("p2", true, 2)};
  order_memos(memos);
  EXPECT_EQ(ids(memos), (std::vector<std::string>{"p2", "p5", "u0", "u7"}));
  EXPECT_EQ(memos[0].sort_order, 0);
  EXPECT_EQ(memos[1].sort_order, 1);
  EXPECT_EQ(memos[2].sort_order, 0);
  EXPECT_EQ(memos[3].sort_order, 1);
}

TEST(OrderMemos, TiesByUpdatedThenCreatedThenIncomingOrder) {
  MemoList memos = {make_memo("9h", false, 0, at("2025-01-01T09:00:00Z")),
                    make_memo("11h", false, 0, at("2025-01-01T11:00:00Z")),
                    make_memo("10h", false, 0, at("2025-01-01T10:00:00Z"))};
  order_memos(memos);
  EXPECT_EQ(ids(memos), (std::vector<std::string>{"11h", "10h", "9h"}));

  MemoList same = {make_memo("older"), make_memo("first"), make_memo("second")};
  same[0].created_at = at("2020-01-01T00:00:00Z");
  order_memos(same);
  EXPECT_EQ(ids(same), (std::vector<std::string>{"first", "second", "older"}));
}

// A list already in board order skips the sort. Every arrangement of a few
// tricky boards must come out as a full stable sort orders it, whether the
// arrangement happens to be sorted already or not.
TEST(OrderMemos, AnyArrangementMatchesAFullStableSort) {
  const Timestamp t1 = at("2025-01-01T00:00:01Z"), t2 = at("2025-01-01T00:00:02Z");
  auto memo = [](std::string id, bool pinned, std::int64_t order, Timestamp updated, Timestamp created) {
    Memo m = make_memo(std::move(id), pinned, order, updated);
    m.created_at = created;
    return m;
  };
  auto full_sort = [](MemoList memos) {
    std::stable_sort(memos.begin(), memos.end(), [](const Memo& a, const Memo& b) {
      return std::tuple(!a.pinned, a.sort_order, b.updated_at, b.created_at) <
             std::tuple(!b.pinned, b.sort_order, a.updated_at, a.created_at);
    });
    std::int64_t next[2] = {0, 0};
    for (Memo& m : memos) m.sort_order = next[m.pinned ? 1 : 0]++;
    return memos;
  };
  const struct Case {
    const char* name;
    MemoList board;
  } cases[] = {
      {"all keys equal: incoming order decides",
       {memo("a", false, 0, t1, t1), memo("b", false, 0, t1, t1), memo("c", false, 0, t1, t1),
        memo("d", false, 0, t1, t1), memo("e", false, 0, t1, t1)}},
      {"equal positions, ties on updated then created",
       {memo("a", false, 3, t2, t1), memo("b", false, 3, t1, t2), memo("c", false, 3, t1, t1),
        memo("d", false, 3, t2, t1), memo("e", false, 3, t1, t2)}},
      {"pinned and not pinned with the same positions",
       {memo("a", true, 0, t1, t1), memo("b", false, 0, t1, t1), memo("c", true, 1, t1, t1),
        memo("d", false, 1, t1, t1), memo("e", true, 0, t2, t1)}},
      {"hand-edited positions: repeated, negative, huge",
       {memo("a", false, -5, t1, t1), memo("b", false, INT64_MAX, t1, t1), memo("c", false, -5, t2, t1),
        memo("d", false, INT64_MIN, t1, t1), memo("e", true, INT64_MAX, t1, t1)}},
  };
  for (const Case& c : cases) {
    std::vector<int> perm(c.board.size());
    std::iota(perm.begin(), perm.end(), 0);
    do {
      MemoList arranged;
      for (int i : perm) arranged.push_back(c.board[i]);
      const MemoList expected = full_sort(arranged);
      order_memos(arranged);
      ASSERT_EQ(arranged, expected) << c.name << ", arrangement " << ::testing::PrintToString(perm);
      // Ordering an ordered list changes nothing.
      order_memos(arranged);
      ASSERT_EQ(arranged, expected) << c.name;
    } while (std::next_permutation(perm.begin(), perm.end()));
  }
}

TEST(MemoState, LoadMemosAlwaysReadsDiskAndFailureKeepsTheCache) {
  TestApp t;
  ASSERT_TRUE(persist_memos(t.app, {make_memo("a")}));
  ASSERT_TRUE(load_memos(t.app, t.state));
  EXPECT_EQ(ids(t.state.current().list()), std::vector<std::string>{"a"});

  // An edit by hand is seen by the next load_memos.
  ASSERT_TRUE(persist_memos(t.app, {make_memo("b")}));
  ASSERT_TRUE(load_memos(t.app, t.state));
  EXPECT_EQ(ids(t.state.current().list()), std::vector<std::string>{"b"});

  // A broken file fails the load and leaves the filled cache in use; the
  // next store overwrites the broken file.
  TestApp::write_file(t.storage_path(), "{broken");
  auto failed = load_memos(t.app, t.state);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, MemoErrorKind::Json);
  EXPECT_EQ(ids(t.state.current().list()), std::vector<std::string>{"b"});
  auto working = load_state_or_disk(t.app, t.state);
  ASSERT_TRUE(working);
  ASSERT_TRUE(finalize_and_store(t.app, t.state, *working));
  EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty({make_memo("b")}));
}

TEST(MemoState, FailedStoreKeepsCacheAndEmptyStoreReadsDiskAgain) {
  TestApp t;
  ASSERT_TRUE(finalize_and_store(t.app, t.state, {make_memo("a")}));
  t.fs.fail_at = test::FaultyFileSystem::Step::Rename;
  ASSERT_FALSE(finalize_and_store(t.app, t.state, {make_memo("b")}));
  EXPECT_EQ(ids(t.state.current().list()), std::vector<std::string>{"a"});
  t.fs.fail_at = test::FaultyFileSystem::Step::None;

  auto stored = finalize_and_store(t.app, t.state, {});
  ASSERT_TRUE(stored);
  EXPECT_EQ(TestApp::read_file(t.storage_path()), "[]");
  EXPECT_TRUE(t.state.current().list().empty());
  const int reads = t.fs.reads;
  ASSERT_TRUE(load_state_or_disk(t.app, t.state));
  EXPECT_EQ(t.fs.reads, reads + 1) << "an empty cache must be refilled from disk";
}

TEST(MemoState, ErrorTexts) {
  struct Case {
    MemoError error;
    const char* text;
  } cases[] = {
      {{MemoErrorKind::DocumentsDirNotFound, {}}, "문서 폴더 경로를 찾을 수 없습니다."},
      {{MemoErrorKind::MemoNotFound, {}}, "메모를 찾을 수 없습니다."},
      {{MemoErrorKind::EmptyContent, {}}, "메모 내용이 비어 있습니다."},
      {{MemoErrorKind::EmptyTitle, {}}, "메모 제목이 비어 있습니다."},
      {{MemoErrorKind::NothingSelected, {}}, "선택된 메모가 없습니다."},
      {{MemoErrorKind::PinnedNotReorderable, {}}, "즐겨찾기 메모는 드래그 정렬 대상이 아닙니다."},
      {{MemoErrorKind::InvalidOrder, {}}, "정렬 데이터가 유효하지 않습니다."},
      {{MemoErrorKind::Io, "x"}, "파일 작업 중 오류가 발생했습니다: x"},
      {{MemoErrorKind::Json, "y"}, "메모 데이터 직렬화 중 오류가 발생했습니다: y"},
      {{MemoErrorKind::Clipboard, "z"}, "클립보드 작업 중 오류가 발생했습니다: z"},
      {{MemoErrorKind::MemoExists, {}}, "같은 ID의 메모가 이미 있습니다."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

}  // namespace
}  // namespace wendle
