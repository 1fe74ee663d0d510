#include <gtest/gtest.h>

#include "support/test_app.h"
#include "wendle/commands.h"

namespace wendle {
namespace {

using test::make_memo;
using test::TestApp;
using Ids = std::vector<std::string>;

// Pinned P1 P2 above non-pinned A..E.
void seed_board(TestApp& t, const Ids& unpinned = {"A", "B", "C", "D", "E"}) {
  MemoList memos = {make_memo("P1", true, 0), make_memo("P2", true, 1)};
  for (std::size_t i = 0; i < unpinned.size(); ++i) {
    memos.push_back(make_memo(unpinned[i], false, static_cast<std::int64_t>(i)));
  }
  ASSERT_TRUE(finalize_and_store(t.app, t.state, memos));
}

Ids unpinned_ids(const MemoList& memos) {
  Ids out;
  for (const Memo& m : memos) {
    if (m.pinned) continue;
    EXPECT_EQ(m.sort_order, static_cast<std::int64_t>(out.size()));
    out.push_back(m.id);
  }
  return out;
}

TEST(ReorderMemos, AppliesAPermutationAndRestores) {
  TestApp t;
  seed_board(t, {"A", "B", "C", "D"});
  const MemoList before = t.state.current().list();
  auto r = reorder_memos(t.app, t.state, {"D", "A", "B", "C"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->at(0).id, "P1");
  EXPECT_EQ(r->at(1).id, "P2");
  EXPECT_EQ(unpinned_ids(*r), (Ids{"D", "A", "B", "C"}));
  auto back = reorder_memos(t.app, t.state, {"A", "B", "C", "D"});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, before) << "no timestamp or counter may change";
}

TEST(ReorderMemos, InvalidOrders) {
  const Ids cases[] = {
      {"A", "B", "C", "C"},       // repeated and missing
      {"A", "B", "C", "D", "X"},  // extra
      {"A", "B", "C", "P1"},      // pinned
      {"A", "B", "C"},            // one too few
      {},
  };
  for (const Ids& order : cases) {
    TestApp t;
    seed_board(t, {"A", "B", "C", "D"});
    const std::string before = TestApp::read_file(t.storage_path());
    auto r = reorder_memos(t.app, t.state, order);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "정렬 데이터가 유효하지 않습니다.");
    EXPECT_EQ(TestApp::read_file(t.storage_path()), before);
  }
  TestApp pinned_only;
  seed_board(pinned_only, {});
  EXPECT_TRUE(reorder_memos(pinned_only.app, pinned_only.state, {}));
}

TEST(BulkMove, WorkedExamples) {
  struct Case {
    Ids selection;
    MoveDirection direction;
    Ids result;
  } cases[] = {
      {{"B", "D"}, MoveDirection::Up, {"B", "A", "D", "C", "E"}},
      {{"B", "C"}, MoveDirection::Up, {"B", "C", "A", "D", "E"}},
      {{"A", "C"}, MoveDirection::Up, {"A", "C", "B", "D", "E"}},
      {{"A", "B"}, MoveDirection::Up, {"A", "B", "C", "D", "E"}},
      {{"B", "D"}, MoveDirection::Down, {"A", "C", "B", "E", "D"}},
      {{"C", "E"}, MoveDirection::Down, {"A", "B", "D", "C", "E"}},
      {{"D", "E"}, MoveDirection::Down, {"A", "B", "C", "D", "E"}},
      {{"B", "nowhere"}, MoveDirection::Up, {"B", "A", "C", "D", "E"}},
      {{"A", "B", "C", "D", "E"}, MoveDirection::Down, {"A", "B", "C", "D", "E"}},
  };
  for (const auto& c : cases) {
    TestApp t;
    seed_board(t);
    const MemoList before = t.state.current().list();
    auto r = bulk_move_memos(t.app, t.state, c.selection, c.direction);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(unpinned_ids(*r), c.result);
    for (const Memo& m : *r) {
      auto old = std::find_if(before.begin(), before.end(), [&](const Memo& o) { return o.id == m.id; });
      EXPECT_EQ(m.updated_at, old->updated_at);
      EXPECT_EQ(m.use_count, old->use_count);
    }
  }
}

TEST(BulkMove, RepeatedUpClosesAtTheTop) {
  TestApp t;
  seed_board(t);
  const Ids expected[] = {{"A", "B", "D", "C", "E"}, {"A", "D", "B", "C", "E"}, {"D", "A", "B", "C", "E"},
                          {"D", "A", "B", "C", "E"}};
  for (const Ids& step : expected) {
    auto r = bulk_move_memos(t.app, t.state, {"D"}, MoveDirection::Up);
    ASSERT_TRUE(r);
    EXPECT_EQ(unpinned_ids(*r), step);
  }
}

TEST(BulkMove, RepeatedIdsInAHandEditedFileMoveTogetherAndKeepTheirOrder) {
  TestApp t;
  Memo first = make_memo("x", false, 1);
  Memo second = make_memo("x", false, 3);
  second.content = "the other x";
  ASSERT_TRUE(finalize_and_store(t.app, t.state, {make_memo("A", false, 0), first, make_memo("B", false, 2), second}));
  auto up = bulk_move_memos(t.app, t.state, {"x"}, MoveDirection::Up);
  ASSERT_TRUE(up);
  std::vector<std::string> contents;
  for (const Memo& m : *up) contents.push_back(m.content);
  EXPECT_EQ(contents, (std::vector<std::string>{first.content, "content A", "the other x", "content B"}));
  EXPECT_EQ(TestApp::read_file(t.storage_path()), encode_memos_pretty(*up));
}

TEST(BulkMove, Failures) {
  TestApp t;
  seed_board(t);
  auto pinned = bulk_move_memos(t.app, t.state, {"B", "P2"}, MoveDirection::Up);
  ASSERT_FALSE(pinned);
  EXPECT_EQ(pinned.error().message(), "즐겨찾기 메모는 드래그 정렬 대상이 아닙니다.");

  TestApp broken;
  TestApp::write_file(broken.storage_path(), "garbage");
  auto empty = bulk_move_memos(broken.app, broken.state, {}, MoveDirection::Down);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "선택된 메모가 없습니다.");
  EXPECT_EQ(broken.fs.reads, 0);

  TestApp single;
  seed_board(single, {"A"});
  auto one = bulk_move_memos(single.app, single.state, {"A"}, MoveDirection::Up);
  ASSERT_TRUE(one);
  EXPECT_EQ(unpinned_ids(*one), Ids{"A"});
}

}  // namespace
}  // namespace wendle

namespace wendle {
namespace {

TEST(ReorderMemos, RepeatedIdsInAHandEditedFileLoseNoMemo) {
  Memo first = make_memo("x", false, 0);
  Memo second = make_memo("x", false, 1);
  second.content = "the other x";
  const MemoList board = {first, second, make_memo("y", false, 2)};
  auto r = reorder_non_pinned_memos(board, {"y", "x", "x"});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ(r->at(0).id, "y");
  EXPECT_EQ(r->at(1).content, first.content);
  EXPECT_EQ(r->at(2).content, "the other x");
  EXPECT_FALSE(reorder_non_pinned_memos(board, {"x", "y", "y"})) << "y would be taken twice";
}

}  // namespace
}  // namespace wendle
