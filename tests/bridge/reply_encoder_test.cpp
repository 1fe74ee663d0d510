#include "bridge/reply_encoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace wendle::platform {
namespace {

using nlohmann::json;

// What the page's host does with an envelope, written again here from the
// wire form: the list it resolves with, or nullopt when it lacks the base.
struct PageSide {
  std::uint64_t seq = 0;
  json list;

  std::optional<json> open(const std::string& text) {
    json envelope = json::parse(text);
    if (!envelope["ok"].get<bool>()) return envelope["value"];
    if (envelope.contains("value")) return envelope["value"];
    if (envelope.contains("list")) {
      seq = envelope["seq"];
      list = envelope["list"];
      return list;
    }
    if (list.is_null() || envelope["base"] != seq) return std::nullopt;
    std::map<std::string, json> known;
    for (const auto& memo : list) known[memo["id"]] = memo;
    for (const auto& memo : envelope["changed"]) known[memo["id"]] = memo;
    json next = json::array();
    if (envelope.contains("order")) {
      for (const auto& id : envelope["order"]) next.push_back(known.at(id.get<std::string>()));
    } else {
      for (const auto& memo : list) next.push_back(known.at(memo["id"].get<std::string>()));
    }
    seq = envelope["seq"];
    list = next;
    return list;
  }
};

json memo(const std::string& id, const std::string& content, int uses = 0) {
  return {{"id", id}, {"title", "제목 " + id}, {"content", content}, {"use_count", uses}, {"pinned", false}};
}

// A value that is not a memo list goes as a plain value, and the list sent
// before stays the base of the next change.
TEST(ReplyEncoder, WhatIsNotAMemoListGoesAsAValue) {
  const char* not_lists[] = {
      "null",
      R"({"id":"a"})",
      R"("[{\"id\":\"a\"}]")",
      "[1,2]",
      R"([{"id":"a"},{}])",
      R"([{"id":7}])",
      R"([{"name":"id"}])",
      R"([{"id":"a"},{"id":"a"}])",
      R"([{"id":"a"}] x)",
      R"([{"id":"a"})",
      R"([{"id":"a","n":[1,2}])",
  };
  ReplyEncoder encoder;
  const std::string base = R"([{"id":"a","content":")" + std::string(100, 'x') + R"("},{"id":"b"}])";
  const auto first = json::parse(encoder.encode("s", Reply::resolve(base)));
  for (const char* text : not_lists) {
    EXPECT_EQ(encoder.encode("s", Reply::resolve(text)), std::string(R"({"ok":true,"value":)") + text + "}") << text;
  }
  const auto next = json::parse(encoder.encode("s", Reply::resolve(R"([{"id":"b"}])")));
  EXPECT_EQ(next["base"], first["seq"]);
  EXPECT_EQ(next["order"], json::array({"b"}));
}

TEST(ReplyEncoder, ValuesAndRejectionsGoWholeAndLeaveTheListAlone) {
  ReplyEncoder encoder;
  EXPECT_EQ(encoder.encode("s", Reply::reject("메모를 찾을 수 없습니다.")),
            R"({"ok":false,"value":"메모를 찾을 수 없습니다."})");
  EXPECT_EQ(encoder.encode("s", Reply::resolve(R"("최신 버전입니다.")")), R"({"ok":true,"value":"최신 버전입니다."})");
  EXPECT_EQ(encoder.encode("s", Reply{true, "", {}}), R"({"ok":true,"value":null})");
  // Without a session the page keeps no list: lists go as plain values.
  EXPECT_EQ(encoder.encode("", Reply::resolve(R"([{"id":"a"}])")), R"({"ok":true,"value":[{"id":"a"}]})");
  EXPECT_EQ(encoder.resend("s", Reply::resolve(R"([{"id":"a"}])")), R"({"ok":true,"value":null})");

  json list = json::array({memo("a", "x"), memo("b", "y")});
  auto first = json::parse(encoder.encode("s", Reply::resolve(list.dump())));
  EXPECT_EQ(first["list"], list);
  // A failure between two lists does not disturb the base.
  encoder.encode("s", Reply::reject("실패"));
  list[1]["use_count"] = 1;
  auto second = json::parse(encoder.encode("s", Reply::resolve(list.dump())));
  EXPECT_EQ(second["base"], first["seq"]);
  EXPECT_EQ(second["changed"], json::array({list[1]}));
  EXPECT_FALSE(second.contains("order"));
}

TEST(ReplyEncoder, AStoreNoticeIsOneMoreMemberOfAnyEnvelope) {
  ReplyEncoder encoder;
  auto with_notice = [](Reply r) {
    r.notice = "다른 기기의 변경과 합쳐 저장했습니다.";
    return r;
  };
  EXPECT_EQ(encoder.encode("s", with_notice(Reply::resolve(R"([{"id":"a"}])"))),
            R"({"ok":true,"seq":1,"list":[{"id":"a"}],"notice":"다른 기기의 변경과 합쳐 저장했습니다."})");
  const std::string big = R"([{"id":"a","content":")" + std::string(200, 'x') + R"("},{"id":"b"}])";
  encoder.encode("s", Reply::resolve(big));
  const std::string changed = R"([{"id":"a","content":")" + std::string(200, 'x') + R"("},{"id":"b","n":1}])";
  EXPECT_EQ(encoder.encode("s", with_notice(Reply::resolve(changed))),
            R"({"ok":true,"seq":3,"base":2,"changed":[{"id":"b","n":1}],"notice":"다른 기기의 변경과 합쳐 저장했습니다."})");
  EXPECT_EQ(encoder.encode("", with_notice(Reply::resolve("null"))),
            R"({"ok":true,"value":null,"notice":"다른 기기의 변경과 합쳐 저장했습니다."})");
}

TEST(ReplyEncoder, ANewSessionAndResendGetTheWholeList) {
  ReplyEncoder encoder;
  json list = json::array({memo("a", "x"), memo("b", "y")});
  encoder.encode("one", Reply::resolve(list.dump()));
  // A reloaded page is a new session: it holds nothing yet.
  auto fresh = json::parse(encoder.encode("two", Reply::resolve(list.dump())));
  EXPECT_EQ(fresh["list"], list);
  auto again = json::parse(encoder.resend("two", Reply::resolve(list.dump())));
  EXPECT_EQ(again["list"], list);
  EXPECT_EQ(again["seq"], fresh["seq"].get<int>() + 1);
  EXPECT_EQ(encoder.resend("one", Reply::resolve(list.dump())), R"({"ok":true,"value":null})");
  EXPECT_EQ(encoder.resend("two", Reply::reject("실패")), R"({"ok":true,"value":null})");
  EXPECT_EQ(encoder.resend("two", Reply::resolve(R"("최신 버전입니다.")")), R"({"ok":true,"value":null})");
  // The resent list is the base of the next change.
  list[0]["use_count"] = 3;
  auto next = json::parse(encoder.encode("two", Reply::resolve(list.dump())));
  EXPECT_EQ(next["base"], again["seq"]);
  EXPECT_EQ(next["changed"], json::array({list[0]}));
  // A change as big as the list goes whole.
  json other = json::array({memo("c", "z")});
  EXPECT_TRUE(json::parse(encoder.encode("two", Reply::resolve(other.dump()))).contains("list"));
}

// Random edits of a list; after every reply the page side must resolve with
// exactly the list the command returned, and small edits must travel small.
TEST(ReplyEncoder, ThePageRebuildsEveryListFromTheChanges) {
  std::mt19937 random(14);
  json list = json::array();
  for (int i = 0; i < 40; ++i) list.push_back(memo("id-" + std::to_string(i), "내용 \"" + std::to_string(i) + "\"\n둘째 줄"));
  int next_id = 40;
  ReplyEncoder encoder;
  PageSide page;
  int small = 0;
  for (int step = 0; step < 400; ++step) {
    const std::size_t n = list.size();
    switch (random() % 7) {
      case 0:  // a copy: one memo's count
        if (n) list[random() % n]["use_count"] = list[random() % n]["use_count"].get<int>() + 1;
        break;
      case 1:  // a save of a new memo, at the top
        list.insert(list.begin(), memo("id-" + std::to_string(next_id++), "새 메모"));
        break;
      case 2:  // a delete of up to three
        for (int k = 0; k < 3 && !list.empty(); ++k) list.erase(list.begin() + static_cast<long>(random() % list.size()));
        break;
      case 3:  // a move
        if (n > 1) {
          auto from = random() % n, to = random() % n;
          json moved = list[from];
          list.erase(list.begin() + static_cast<long>(from));
          list.insert(list.begin() + static_cast<long>(to), moved);
        }
        break;
      case 4:  // a whole reversal
        std::reverse(list.begin(), list.end());
        break;
      case 5:  // an edit with text that looks like the wire
        if (n) list[random() % n]["content"] = R"(},{"id":"x"}]\ )" + std::to_string(step);
        break;
      default:  // nothing changed
        break;
    }
    const std::string text = list.dump();
    const std::string envelope = encoder.encode("page", Reply::resolve(text));
    if (envelope.size() < text.size() / 4) ++small;
    auto seen = page.open(envelope);
    ASSERT_TRUE(seen) << "step " << step << ": the page lacked the base of " << envelope;
    ASSERT_EQ(*seen, list) << "step " << step;
    if (step % 50 == 0) encoder.encode("page", Reply::reject("중간 실패"));
  }
  EXPECT_GT(small, 150) << "edits of one memo should travel as changes";
}


namespace memos {

using std::chrono::seconds;

Memo make(int i) {
  Memo m;
  // Some ids need escapes in the order's text, as any string may.
  m.id = (i % 7 == 3 ? "id-\"\\\n" : "id-") + std::to_string(i);
  m.title = "제목 " + std::to_string(i);
  m.content = "내용 \"" + std::to_string(i) + "\"\n둘째 줄\t\\ \x01";
  m.color = std::string(kMemoColors[static_cast<std::size_t>(i) % 10]);
  m.completed = true;
  m.use_count = static_cast<std::uint64_t>(i);
  m.sort_order = i;
  m.created_at = Timestamp{seconds{1700000000 + i}};
  m.updated_at = Timestamp{seconds{1700000000 + i}} + std::chrono::microseconds{123456};
  return m;
}

// What the command table used to send, and what a list still is as text.
std::string text_of(const MemoList& list) { return encode_memos_compact(list); }

}  // namespace memos

// Changing any one field of a memo makes it a changed memo, and nothing
// else travels: the comparison is by value, field by field.
TEST(ReplyEncoderMemoLists, AnyFieldThatChangesMakesItsMemoChanged) {
  using Edit = void (*)(Memo&);
  const std::pair<const char*, Edit> edits[] = {
      {"title", [](Memo& m) { m.title += "!"; }},
      {"content", [](Memo& m) { m.content.back() = 'y'; }},
      {"color", [](Memo& m) { m.color = "ink"; }},
      {"completed", [](Memo& m) { m.completed = false; }},
      {"use_count", [](Memo& m) { ++m.use_count; }},
      {"pinned", [](Memo& m) { m.pinned = true; }},
      {"sort_order", [](Memo& m) { m.sort_order = 99; }},
      {"created_at", [](Memo& m) { m.created_at += std::chrono::nanoseconds{1}; }},
      {"updated_at", [](Memo& m) { m.updated_at += std::chrono::nanoseconds{1}; }},
  };
  for (const auto& [field, edit] : edits) {
    MemoList list;
    for (int i = 0; i < 5; ++i) list.push_back(memos::make(i));
    ReplyEncoder encoder;
    encoder.encode("s", Reply::resolve(SharedMemoList(list)));
    MemoList changed = list;
    edit(changed[2]);
    const auto envelope = json::parse(encoder.encode("s", Reply::resolve(SharedMemoList(changed))));
    EXPECT_EQ(envelope["changed"], json::parse(memos::text_of({changed[2]}))) << field;
    EXPECT_FALSE(envelope.contains("order")) << field;
    // An equal list, even as a new object, is no change at all.
    const auto same = json::parse(encoder.encode("s", Reply::resolve(SharedMemoList(changed))));
    EXPECT_EQ(same["changed"], json::array()) << field;
  }
}

// The list as a value and the same list as text give the page the same
// bytes, reply after reply, through random edits of every kind; and the
// page rebuilds each list from them.
TEST(ReplyEncoderMemoLists, AListAsAValueGoesAsTheSameBytesAsItsText) {
  std::mt19937 random(21);
  MemoList list;
  for (int i = 0; i < 30; ++i) list.push_back(memos::make(i));
  int next_id = 30;
  ReplyEncoder by_value;
  ReplyEncoder by_text;
  PageSide page;
  int changes = 0;
  for (int step = 0; step < 300; ++step) {
    const std::size_t n = list.size();
    switch (random() % 8) {
      case 0:  // a copy
        if (n) ++list[random() % n].use_count;
        break;
      case 1:  // a new memo at the top
        list.insert(list.begin(), memos::make(next_id++));
        break;
      case 2:  // a delete of up to three
        for (int k = 0; k < 3 && !list.empty(); ++k) list.erase(list.begin() + static_cast<long>(random() % list.size()));
        break;
      case 3:  // a move, renumbered as the store does
        if (n > 1) {
          auto from = random() % n, to = random() % n;
          Memo moved = list[from];
          list.erase(list.begin() + static_cast<long>(from));
          list.insert(list.begin() + static_cast<long>(to), moved);
          for (std::size_t i = 0; i < list.size(); ++i) list[i].sort_order = static_cast<std::int64_t>(i);
        }
        break;
      case 4:  // a reversal that keeps every memo as it was
        std::reverse(list.begin(), list.end());
        break;
      case 5:  // an edit with text that looks like the wire
        if (n) list[random() % n].content = R"(},{"id":"x"}]\ )" + std::to_string(step);
        break;
      case 6:  // every memo changed in place
        for (Memo& m : list) m.updated_at += std::chrono::seconds{1};
        break;
      default:  // nothing changed
        break;
    }
    const std::string value_envelope = by_value.encode("page", Reply::resolve(SharedMemoList(list)));
    ASSERT_EQ(value_envelope, by_text.encode("page", Reply::resolve(memos::text_of(list)))) << "step " << step;
    if (value_envelope.find(R"("changed")") != std::string::npos) ++changes;
    auto seen = page.open(value_envelope);
    ASSERT_TRUE(seen) << "step " << step << ": the page lacked the base of " << value_envelope;
    ASSERT_EQ(*seen, json::parse(memos::text_of(list))) << "step " << step;
    if (step % 60 == 0) by_value.encode("page", Reply::reject("중간 실패")), by_text.encode("page", Reply::reject("중간 실패"));
  }
  EXPECT_GT(changes, 150);
}

// A resend is the last list sent, whole, from the encoder's own copy; a
// duplicate id makes a list a plain value, which leaves the base alone.
TEST(ReplyEncoderMemoLists, ResendIsTheLastListSentAndDuplicatesGoAsValues) {
  MemoList list = {memos::make(0), memos::make(1)};
  ReplyEncoder encoder;
  EXPECT_EQ(encoder.resend("s"), R"({"ok":true,"value":null})") << "nothing sent yet";
  encoder.encode("s", Reply::resolve(SharedMemoList(list)));
  list[1].pinned = true;
  const auto changed = json::parse(encoder.encode("s", Reply::resolve(SharedMemoList(list))));

  MemoList twice = {memos::make(0), memos::make(0)};
  EXPECT_EQ(encoder.encode("s", Reply::resolve(SharedMemoList(twice))),
            R"({"ok":true,"value":)" + memos::text_of(twice) + "}");
  EXPECT_EQ(encoder.resend("other"), R"({"ok":true,"value":null})");

  const auto again = json::parse(encoder.resend("s"));
  EXPECT_EQ(again["list"], json::parse(memos::text_of(list)));
  EXPECT_EQ(again["seq"], changed["seq"].get<int>() + 1);
  list[0].title = "바뀜";
  const auto next = json::parse(encoder.encode("s", Reply::resolve(SharedMemoList(list))));
  EXPECT_EQ(next["base"], again["seq"]);
  EXPECT_EQ(next["changed"], json::parse(memos::text_of({list[0]})));
  // Without a session, and for a rejection, the list is a plain value.
  EXPECT_EQ(encoder.encode("", Reply::resolve(SharedMemoList(list))), R"({"ok":true,"value":)" + memos::text_of(list) + "}");
  EXPECT_EQ(value_envelope(Reply::resolve(SharedMemoList(list))), R"({"ok":true,"value":)" + memos::text_of(list) + "}");
}

// The list a reply replaces is handed to the caller, who frees it after
// sending: the encoder neither keeps it nor frees it inside encode.
TEST(ReplyEncoderMemoLists, TheReplacedListIsHandedOverOnce) {
  MemoList list = {memos::make(0), memos::make(1)};
  ReplyEncoder encoder;
  encoder.encode("s", Reply::resolve(SharedMemoList(list)));
  EXPECT_EQ(encoder.take_replaced(), nullptr) << "nothing was kept before the first list";
  list[1].title = "바뀜";
  for (const char* session : {"s", "other"}) {  // a change, then a whole list to a new session
    encoder.encode(session, Reply::resolve(SharedMemoList(list)));
    const auto replaced = encoder.take_replaced();
    ASSERT_NE(replaced, nullptr) << session;
    EXPECT_EQ(replaced.use_count(), 1) << session << ": the encoder holds the new list only";
    EXPECT_EQ(encoder.take_replaced(), nullptr) << session << ": handed out once";
  }
  encoder.encode("other", Reply::resolve(SharedMemoList(list)));
  // Not taken: a value or a rejection lets it go, and keeps the list it had.
  encoder.encode("other", Reply::reject("실패"));
  EXPECT_EQ(encoder.take_replaced(), nullptr);
  list[0].title = "또 바뀜";
  const auto next = json::parse(encoder.encode("other", Reply::resolve(SharedMemoList(list))));
  EXPECT_EQ(next["changed"], json::parse(memos::text_of({list[0]})));
}

}  // namespace
}  // namespace wendle::platform
