#include "wendle/request_json.h"

#include <gtest/gtest.h>

namespace wendle {
namespace {

std::string nested(std::size_t levels, std::string_view inner = "1") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(RequestJson, RefusesLargeAndDeepTextBeforeBuildingIt) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<RequestRefusal> refusal;  // nothing: parsed
  } cases[] = {
      {"a request", R"({"id":1,"cmd":"save_memo","args":{"payload":{"title":"t"}}})", std::nullopt},
      {"64 levels", nested(64), std::nullopt},
      {"65 levels", nested(65), RequestRefusal::TooDeep},
      {"100,000 levels", nested(100000), RequestRefusal::TooDeep},
      {"100,000 unclosed levels", std::string(100000, '['), RequestRefusal::TooDeep},
      {"exactly the size bound", "\"" + std::string(kMaxRequestBytes - 2, 'x') + "\"", std::nullopt},
      {"one byte over", "\"" + std::string(kMaxRequestBytes - 1, 'x') + "\"", RequestRefusal::TooLarge},
      {"malformed", "{\"id\":", RequestRefusal::Malformed},
      {"trailing text", "{} {}", RequestRefusal::Malformed},
  };
  for (const auto& c : cases) {
    auto parsed = parse_request_json(c.text);
    if (!c.refusal) {
      EXPECT_TRUE(parsed) << c.name << ": " << parsed.error().text;
      continue;
    }
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().refusal, *c.refusal) << c.name;
    EXPECT_FALSE(parsed.error().text.empty()) << c.name;
  }
  EXPECT_EQ(parse_request_json(nested(65)).error().text, "request nests arrays and objects deeper than 64 levels");
}

TEST(RequestJson, PeeksTheTopLevelIdOfAnyText) {
  const std::string deep = nested(100000);
  struct Case {
    std::string text;
    std::optional<std::int64_t> id;
  } cases[] = {
      {R"({"id":7,"cmd":"x"})", 7},
      {R"({"cmd":"x","args":)" + deep + R"(,"id":8})", 8},
      {R"({"id":9,"args":)" + std::string(100000, '['), 9},
      {R"({"args":{"id":3}})", std::nullopt},
      {R"({"id":"7"})", std::nullopt},
      {R"({"id":1.5})", std::nullopt},
      {R"({"id":18446744073709551615})", std::nullopt},
      {R"([{"id":1}])", std::nullopt},
      {"garbage", std::nullopt},
      {R"({"id":10,"args":")" + std::string(kMaxRequestBytes, 'x') + "\"}", 10},
      // Past the bound nothing is read.
      {R"({"args":")" + std::string(kMaxRequestBytes, 'x') + R"(","id":11})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(peek_request_id(c.text), c.id) << c.text.substr(0, 60);
}

}  // namespace
}  // namespace wendle
