#include "bridge/reply_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace wendle::platform {
namespace {

using nlohmann::json;

TEST(SplitMemoList, FindsEachItemAndItsIdOrRefuses) {
  struct Case {
    const char* text;
    std::vector<std::string> ids;  // JSON tokens; empty with `list` false: not a list
    bool list;
  };
  const Case cases[] = {
      {"[]", {}, true},
      {" [ ] ", {}, true},
      {R"([{"id":"a"}])", {R"("a")"}, true},
      {R"([{"title":"x","id":"a","n":[1,{"id":"inner"}]} , {"id":"b\"c","t":"]},{"}])", {R"("a")", R"("b\"c")"}, true},
      {R"([{"t":"\\","id":"a"},{"id":"\u0041"}])", {R"("a")", R"("\u0041")"}, true},
      {R"([{"id":"a","x":null,"y":-1.5e3,"z":true}])", {R"("a")"}, true},
      // Not memo lists: they go whole.
      {"", {}, false},
      {"null", {}, false},
      {R"({"id":"a"})", {}, false},
      {R"("[{\"id\":\"a\"}]")", {}, false},
      {"[1,2]", {}, false},
      {R"([{"id":"a"},{}])", {}, false},
      {R"([{"id":7}])", {}, false},
      {R"([{"name":"id"}])", {}, false},
      {R"([{"id":"a","id":"b"}])", {}, false},
      {R"([{"id":"a"},{"id":"a"}])", {}, false},
      {R"([{"id":"a"}] x)", {}, false},
      {R"([{"id":"a"})", {}, false},
      {R"([{"id":"a})", {}, false},
      {R"([{"id":"a","n":[1,2}])", {}, false},
  };
  for (const auto& c : cases) {
    auto items = split_memo_list(c.text);
    ASSERT_EQ(items.has_value(), c.list) << c.text;
    if (!items) continue;
    std::vector<std::string> ids;
    for (const auto& item : *items) {
      ids.emplace_back(item.id);
      EXPECT_TRUE(json::accept(item.text)) << c.text << " item " << item.text;
    }
    EXPECT_EQ(ids, c.ids) << c.text;
  }
}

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

// The digest tells apart texts that differ in one byte anywhere, in length
// alone, or only in the tail past the last whole word.
TEST(ReplyEncoder, DigestsTellTextsApart) {
  std::vector<std::string> texts = {"",         "a",         std::string(1, '\0'), std::string(2, '\0'),
                                    "abcdefgh", "abcdefghi", "abcdefgi",           std::string("abcdefgh\0", 9),
                                    R"({"id":"a","content":"x"})"};
  std::string base(700, 'x');
  for (std::size_t at : {0u, 7u, 8u, 350u, 695u, 699u}) {
    std::string changed = base;
    changed[at] = 'y';
    texts.push_back(changed);
  }
  texts.push_back(base);
  texts.push_back(base + "x");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      EXPECT_FALSE(ReplyEncoder::digest(texts[i]) == ReplyEncoder::digest(texts[j])) << i << " and " << j;
    }
  }
  EXPECT_TRUE(ReplyEncoder::digest(base) == ReplyEncoder::digest(std::string(700, 'x')));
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

}  // namespace
}  // namespace wendle::platform
