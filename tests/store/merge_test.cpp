/*
 * Tests the three-way merge of a memo list: the last common list, this machine's list and the
 * other side's. Lists are written as short specs that a small parser turns into memos, and a
 * merged list is turned back into short strings for comparison. One table covers edits, additions,
 * deletions, use counts and order, with or without a base. A separate test checks pinning and
 * numbering, which the strings do not show.
 */
#include <gtest/gtest.h>

#include "support/test_app.h"
#include "wendle/store.h"

namespace wendle {
namespace {

// A memo as the cases write it: "id", "id=content", "id=content@t" (t:
// seconds past the base time of updated_at), "id=content@t+n" (n uses).
Memo memo(std::string_view spec) {
  // Without an '=' find gives npos and substr takes the whole spec, so "a" is a memo with id and
  // content "a".
  std::string id(spec.substr(0, spec.find('=')));
  std::string content = id;
  int seconds = 0;
  std::uint64_t uses = 0;
  if (auto eq = spec.find('='); eq != std::string_view::npos) {
    // A use count is looked for only after an '@'. "a=x@0+5" means five uses, but "a=x+5" would be
    // a memo whose content is "x+5".
    std::string_view rest = spec.substr(eq + 1);
    const auto at = rest.find('@');
    content = std::string(rest.substr(0, at));
    if (at != std::string_view::npos) {
      std::string_view when = rest.substr(at + 1);
      const auto plus = when.find('+');
      // stoi throws when no number follows the '@', so a mistyped spec fails the test instead of
      // passing as 0.
      seconds = std::stoi(std::string(when.substr(0, plus)));
      if (plus != std::string_view::npos) uses = std::stoull(std::string(when.substr(plus + 1)));
    }
  }
  // make_memo copies this time into created_at too, so "a=A@5" differs from "a" in both times.
  Memo m = test::make_memo(id, false, 0, Timestamp{std::chrono::seconds{1700000000 + seconds}});
  m.content = content;
  m.use_count = uses;
  return m;
}

MemoList list(std::initializer_list<std::string_view> specs) {
  MemoList out;
  std::int64_t n = 0;
  for (auto spec : specs) {
    out.push_back(memo(spec));
    // The position follows the place in the list, so writing the specs in another order is what
    // makes a reordered side.
    out.back().sort_order = n++;
  }
  return out;
}

// "id=content+uses" for each memo of the result, in order.
std::vector<std::string> described(const MemoList& memos) {
  std::vector<std::string> out;
  for (const Memo& m : memos) out.push_back(m.id + "=" + m.content + "+" + std::to_string(m.use_count));
  return out;
}

// with_base tells a missing base from an empty one: when it is false the merge gets a null
// pointer, and the empty base list here is not used.
struct Case {
  const char* rule;
  bool with_base;
  MemoList base, mine, theirs;
  std::vector<std::string> expected;
};

// Uses are the base count plus what each side added: from 5, with 7 here and 6 there, 5 + 2 + 1 =
// 8. Taking the winner's count would lose uses. Without a base, a memo found on one side cannot be
// told from one deleted on the other, so it is kept.
TEST(MergeMemos, FollowsTheRulesForEachSide) {
  const Case cases[] = {
      {"nothing changed", true, list({"a", "b", "c"}), list({"a", "b", "c"}), list({"a", "b", "c"}),
       {"a=a+0", "b=b+0", "c=c+0"}},
      {"changed here only", true, list({"a", "b"}), list({"a=A@5", "b"}), list({"a", "b"}), {"a=A+0", "b=b+0"}},
      {"changed there only", true, list({"a", "b"}), list({"a", "b"}), list({"a", "b=B@5"}), {"a=a+0", "b=B+0"}},
      {"changed on both: the later wins, uses add up", true, list({"a=x@0+5"}), list({"a=mine@3+7"}),
       list({"a=theirs@4+6"}), {"a=theirs+8"}},
      {"changed on both at the same time: this machine wins", true, list({"a=x@0+5"}), list({"a=mine@3+6"}),
       list({"a=theirs@3+5"}), {"a=mine+6"}},
      {"added on both sides: both kept, each by its neighbour", true, list({"a", "b"}), list({"d", "a", "b"}),
       list({"a", "e", "b"}), {"d=d+0", "a=a+0", "e=e+0", "b=b+0"}},
      {"deleted here, unchanged there: deleted", true, list({"a", "b"}), list({"b"}), list({"a", "b"}), {"b=b+0"}},
      {"deleted there, unchanged here: deleted", true, list({"a", "b"}), list({"a", "b"}), list({"b"}), {"b=b+0"}},
      {"deleted here, edited there: the edit wins", true, list({"a", "b"}), list({"b"}), list({"a=A@5", "b"}),
       {"a=A+0", "b=b+0"}},
      {"deleted there, edited here: the edit wins", true, list({"a", "b"}), list({"a=A@5", "b"}), list({"b"}),
       {"a=A+0", "b=b+0"}},
      {"deleted on both", true, list({"a", "b"}), list({"b"}), list({"b"}), {"b=b+0"}},
      {"a use here and one there add up", true, list({"a=a@0+1"}), list({"a=a@7+2"}), list({"a=a@9+2"}),
       {"a=a+3"}},
      {"reordered there only: their order", true, list({"a", "b", "c"}), list({"a", "b=B@5", "c"}),
       list({"c", "a", "b"}), {"c=c+0", "a=a+0", "b=B+0"}},
      {"reordered on both: this machine's order", true, list({"a", "b", "c"}), list({"b", "a", "c"}),
       list({"c", "b", "a"}), {"b=b+0", "a=a+0", "c=c+0"}},
      {"no base: the union, the later winning, nothing deleted", false, {}, list({"a=mine@5", "b"}),
       list({"a=old@1", "c", "b=newer@9"}), {"a=mine+0", "c=c+0", "b=newer+0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(described(merge_memos(c.with_base ? &c.base : nullptr, c.mine, c.theirs)), c.expected);
  }
}

TEST(MergeMemos, ResultIsInBoardOrderWithPinnedFirst) {
  // Pinned there, while a memo was added here: the pin moves the memo to
  // the top block and every block is numbered from 0 again.
  const MemoList base = list({"a", "b"});
  MemoList theirs = list({"a", "b"});
  theirs[1].pinned = true;
  theirs[1].updated_at += std::chrono::seconds{5};
  // Putting n in front moves a and b from positions 0 and 1 to 1 and 2 on this side. That shift
  // must not hide the pin set on b over there.
  const MemoList mine = list({"n", "a", "b"});
  const MemoList merged = merge_memos(&base, mine, theirs);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].id, "b");
  EXPECT_TRUE(merged[0].pinned);
  EXPECT_EQ(merged[0].sort_order, 0);
  EXPECT_EQ(merged[1].id, "n");
  EXPECT_EQ(merged[1].sort_order, 0);
  EXPECT_EQ(merged[2].id, "a");
  EXPECT_EQ(merged[2].sort_order, 1);
}

}  // namespace
}  // namespace wendle
