#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_app.h"
#include "wendle/memo.h"

namespace wendle {
namespace {

constexpr char kMinimal[] =
    R"({"id":"a","content":"c","completed":true,"use_count":1,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z")";

std::string memo_with(const std::string& extra) { return std::string("[") + kMinimal + extra + "}]"; }

TEST(MemoJson, DefaultsForOptionalKeysAndUnknownKeysIgnored) {
  auto memos = decode_memo_array(memo_with(R"(,"extra":{"deep":[1,{"x":null}]},"more":[[]])"));
  ASSERT_TRUE(memos) << memos.error();
  ASSERT_EQ(memos->size(), 1u);
  const Memo& m = memos->front();
  EXPECT_EQ(m.title, "");
  EXPECT_EQ(m.color, "amber");
  EXPECT_FALSE(m.pinned);
  EXPECT_EQ(m.sort_order, 0);
  EXPECT_EQ(m.use_count, 1u);
}

TEST(MemoJson, StrictDecodingRejects) {
  struct Case {
    const char* name;
    std::string text;
    const char* error_part;
  } cases[] = {
      {"empty text", "", "EOF while parsing a value at line 1 column 1"},
      {"not an array", "{}", "expected a sequence"},
      {"trailing text", "[] x", "trailing characters at line 1 column 4"},
      {"unclosed", "[{\"id\":\"a\"", "expected `,` or `}`"},
      {"control character in string", "[{\"id\":\"a\nb\"}]", "control character"},
      // Past the first eight bytes the reader scans a word at a time.
      {"control character deep in a string", "[{\"id\":\"abcdefghijklmnopq\x1fr\"}]", "control character"},
      {"lone surrogate", "[{\"id\":\"\\ud800\"}]", "surrogate"},
      {"deeply nested ignored member", "[{\"x\":" + std::string(100000, '[') + "]}]", "expected `,` or `]`"},
      {"repeated key", memo_with(R"(,"id":"b")"), "duplicate field `id`"},
      {"explicit null title", memo_with(R"(,"title":null)"), "invalid type: null"},
      {"explicit null pinned", memo_with(R"(,"pinned":null)"), "invalid type: null"},
      {"fraction", memo_with(R"(,"sort_order":1.0)"), "floating point"},
      {"exponent", memo_with(R"(,"sort_order":1e2)"), "floating point"},
      {"negative use_count", R"([{"id":"a","content":"c","completed":true,"use_count":-1,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}])", "expected u64"},
      {"use_count too large", R"([{"id":"a","content":"c","completed":true,"use_count":18446744073709551616,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}])", "out of range"},
      {"sort_order too large", memo_with(R"(,"sort_order":9223372036854775808)"), "expected i64"},
      {"wrong type", memo_with(R"(,"pinned":"yes")"), "expected a boolean"},
      {"bad timestamp", R"([{"id":"a","content":"c","completed":true,"use_count":1,"created_at":"yesterday","updated_at":"2025-01-01T00:00:00Z"}])", "RFC 3339"},
      {"element not an object", "[1]", "expected struct Memo"},
  };
  for (const auto& c : cases) {
    auto r = decode_memo_array(c.text);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.name << ": " << r.error();
  }
}

TEST(MemoJson, EachRequiredKeyIsRequired) {
  for (const char* key : {"id", "content", "completed", "use_count", "created_at", "updated_at"}) {
    nlohmann::json memo = nlohmann::json::parse(std::string(kMinimal) + "}");
    memo.erase(key);
    auto r = decode_memo_array("[" + memo.dump() + "]");
    ASSERT_FALSE(r) << key;
    EXPECT_EQ(r.error().rfind(std::string("missing field `") + key + "` at line 1 column ", 0), 0u) << r.error();
  }
}

TEST(MemoJson, TimestampsReadAnyOffsetAndWriteUtc) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2025-03-04T14:06:07+09:00", "2025-03-04T05:06:07Z"},
      {"2025-03-04T05:06:07.1Z", "2025-03-04T05:06:07.100Z"},
      {"2025-03-04T05:06:07.123456Z", "2025-03-04T05:06:07.123456Z"},
      {"2025-03-04T05:06:07.123400Z", "2025-03-04T05:06:07.123400Z"},
      {"2025-03-04T05:06:07.1234567Z", "2025-03-04T05:06:07.123456700Z"},
      {"2025-03-04T05:06:07.000Z", "2025-03-04T05:06:07Z"},
      {"2025-03-04t05:06:07-00:30", "2025-03-04T05:36:07Z"},
      {"2024-02-29T23:59:59.999999999-01:00", "2024-03-01T00:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    auto t = parse_timestamp(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(format_timestamp(*t), c.out) << c.in;
  }
  for (const char* bad : {"2025-02-30T00:00:00Z", "2025-03-04T05:06:07", "2025-03-04T24:00:00Z",
                          "2025-03-04T05:06:07.Z", "2025-03-04T05:06:07+0900", "3000-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_timestamp(bad)) << bad;
  }
}

TEST(MemoJson, PrettyAndCompactFormsByteForByte) {
  Memo m = test::make_memo("id-1", true, 0, test::at("2025-03-04T05:06:07.5Z"));
  m.title = "한국어 \"따옴표\"";
  m.content = "줄1\n줄2\t\\ \x01";
  m.use_count = 7;
  EXPECT_EQ(encode_memos_pretty({m}),
            "[\n"
            "  {\n"
            "    \"id\": \"id-1\",\n"
            "    \"title\": \"한국어 \\\"따옴표\\\"\",\n"
            "    \"content\": \"줄1\\n줄2\\t\\\\ \\u0001\",\n"
            "    \"color\": \"amber\",\n"
            "    \"completed\": true,\n"
            "    \"use_count\": 7,\n"
            "    \"pinned\": true,\n"
            "    \"sort_order\": 0,\n"
            "    \"created_at\": \"2025-03-04T05:06:07.500Z\",\n"
            "    \"updated_at\": \"2025-03-04T05:06:07.500Z\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(encode_memos_compact({m}),
            R"([{"id":"id-1","title":"한국어 \"따옴표\"","content":"줄1\n줄2\t\\ \u0001","color":"amber",)"
            R"("completed":true,"use_count":7,"pinned":true,"sort_order":0,)"
            R"("created_at":"2025-03-04T05:06:07.500Z","updated_at":"2025-03-04T05:06:07.500Z"}])");
  EXPECT_EQ(encode_memos_pretty({}), "[]");
  EXPECT_EQ(encode_memos_compact({}), "[]");

  // Both forms decode back to the same record.
  auto back = decode_memo_array(encode_memos_pretty({m, m}));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (MemoList{m, m}));
}

// Every piece of the text, joined; a piece is never empty before the end.
std::string joined_pieces(const MemoList& memos, std::size_t piece_bytes) {
  PrettyMemoPieces pieces(memos, piece_bytes);
  std::string text;
  for (std::string_view piece = pieces.next(); !piece.empty(); piece = pieces.next()) text += piece;
  EXPECT_TRUE(pieces.next().empty()) << "the end stays the end";
  return text;
}

// The encoder sizes its buffer from the memos' plain bytes; strings full of
// escapes outgrow that guess and must still come out byte for byte as a
// general JSON writer gives them (keys in record order, "\u00XX" lower-case).
TEST(MemoJson, EscapeHeavyBoardsOutgrowTheFirstBufferUnchanged) {
  auto reference = [](const MemoList& memos, int indent) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Memo& m : memos) {
      array.push_back({{"id", m.id}, {"title", m.title}, {"content", m.content}, {"color", m.color},
                       {"completed", m.completed}, {"use_count", m.use_count}, {"pinned", m.pinned},
                       {"sort_order", m.sort_order}, {"created_at", format_timestamp(m.created_at)},
                       {"updated_at", format_timestamp(m.updated_at)}});
    }
    return array.dump(indent);
  };
  struct Case {
    const char* name;
    std::string content;
    int count;
  } cases[] = {
      {"one memo of control bytes", std::string(1000, '\x01'), 1},
      {"many memos of quotes", std::string(300, '"'), 60},
      {"many memos of control bytes", std::string(300, '\x1f'), 60},
      {"mixed escapes and text", "가\\나\n다\t\"라\x02" + std::string(100, '\\'), 200},
  };
  for (const auto& c : cases) {
    MemoList memos;
    for (int i = 0; i < c.count; ++i) {
      Memo m = test::make_memo("id-" + std::to_string(i), i % 3 == 0, -i, test::at("2025-03-04T05:06:07.123456Z"));
      m.content = c.content;
      m.use_count = UINT64_MAX - static_cast<std::uint64_t>(i);
      memos.push_back(std::move(m));
    }
    EXPECT_EQ(encode_memos_pretty(memos), reference(memos, 2)) << c.name;
    EXPECT_EQ(encode_memos_compact(memos), reference(memos, -1)) << c.name;
    // Written a piece at a time, as the store writes its file: a memo per
    // piece, pieces that end mid-way through the list, one piece for all.
    for (const std::size_t piece_bytes : {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 20}) {
      EXPECT_EQ(joined_pieces(memos, piece_bytes), reference(memos, 2)) << c.name << ", pieces of " << piece_bytes;
    }
  }
  EXPECT_EQ(joined_pieces({}, 1), "[]");
}

TEST(MemoJson, NormalizeColor) {
  EXPECT_EQ(normalize_color("sky"), "sky");
  EXPECT_EQ(normalize_color("ink"), "ink");
  for (const char* other : {"Sky", " sky", "sky ", "purple", ""}) EXPECT_EQ(normalize_color(other), "amber") << other;
}

TEST(Text, TrimAndPrefixAreUnicodeAware) {
  EXPECT_EQ(trim_unicode("\u3000 \t제목\u00a0\n"), "제목");
  EXPECT_EQ(trim_unicode(" a  b "), "a  b");
  EXPECT_EQ(trim_unicode("\u2003\u3000"), "");
  EXPECT_EQ(utf8_prefix("가나다라", 2), "가나");
  EXPECT_EQ(utf8_prefix("ab😀c", 3), "ab😀");
  EXPECT_TRUE(is_valid_utf8("한글 ok"));
  EXPECT_FALSE(is_valid_utf8("\xff"));
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));      // overlong
}

}  // namespace
}  // namespace wendle
