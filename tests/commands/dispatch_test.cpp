#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_app.h"
#include "wendle/commands.h"
#include "wendle/request_json.h"

namespace wendle {
namespace {

using test::TestApp;

Reply call(TestApp& t, std::string_view name, std::string_view args) {
  Reply out;
  bool settled = false;
  dispatch_text(t.app, t.state, name, args, [&](Reply r) {
    out = std::move(r);
    settled = true;
  });
  EXPECT_TRUE(settled) << name << " must settle synchronously";
  return out;
}

std::string rejection(const Reply& r) {
  EXPECT_FALSE(r.ok) << r.json;
  return nlohmann::json::parse(r.json).get<std::string>();
}

TEST(Dispatch, RejectionTexts) {
  struct Case {
    const char* name;
    const char* args;
    const char* text;
  } cases[] = {
      {"load_memo", "{}", "Command load_memo not found"},
      {"Load_memos", "{}", "Command Load_memos not found"},
      {"copy_memo_to_clipboard", "{}", "invalid args `id` for command `copy_memo_to_clipboard`: command copy_memo_to_clipboard missing required key id"},
      {"copy_memo_to_clipboard", R"({"id":5})", "invalid args `id` for command `copy_memo_to_clipboard`: invalid type: integer `5`, expected a string"},
      {"toggle_pin", R"({"id":null})", "invalid args `id` for command `toggle_pin`: invalid type: null, expected a string"},
      {"delete_memos", R"({"ids":"a"})", "invalid args `ids` for command `delete_memos`: invalid type: string \"a\", expected a sequence"},
      {"delete_memos", R"({"ids":["a",1.5]})", "invalid args `ids` for command `delete_memos`: invalid type: floating point `1.5`, expected a string"},
      {"reorder_memos", R"({"order_ids":[]})", "invalid args `orderIds` for command `reorder_memos`: command reorder_memos missing required key orderIds"},
      {"save_memo", R"({"payload":{"title":"t","content":"c"}})", "invalid args `payload` for command `save_memo`: missing field `color`"},
      {"save_memo", R"({"payload":{"content":"c","color":"sky"}})", "invalid args `payload` for command `save_memo`: missing field `title`"},
      {"save_memo", R"({"payload":{"id":7,"title":"t","content":"c","color":"sky"}})", "invalid args `payload` for command `save_memo`: invalid type: integer `7`, expected a string"},
      {"save_memo", R"({"payload":"x"})", "invalid args `payload` for command `save_memo`: invalid type: string \"x\", expected struct SaveMemoPayload"},
      {"save_memo", R"({"payload":[null,"t","c"]})", "invalid args `payload` for command `save_memo`: invalid length 3, expected struct SaveMemoPayload with 4 elements"},
      {"bulk_move_memos", R"({"direction":"up"})", "invalid args `ids` for command `bulk_move_memos`: command bulk_move_memos missing required key ids"},
      {"bulk_move_memos", R"({"ids":[],"direction":"Up"})", "invalid args `direction` for command `bulk_move_memos`: unknown variant `Up`, expected `up` or `down`"},
      {"bulk_move_memos", R"({"ids":[],"direction":"UP"})", "invalid args `direction` for command `bulk_move_memos`: unknown variant `UP`, expected `up` or `down`"},
      {"bulk_move_memos", R"({"ids":["a"]})", "invalid args `direction` for command `bulk_move_memos`: command bulk_move_memos missing required key direction"},
      // Arguments are read in table order: ids fails before direction is looked at.
      {"bulk_move_memos", R"({"ids":3,"direction":"sideways"})", "invalid args `ids` for command `bulk_move_memos`: invalid type: integer `3`, expected a sequence"},
      {"restore_memos", "{}", "invalid args `memos` for command `restore_memos`: command restore_memos missing required key memos"},
      {"restore_memos", R"({"memos":{"id":"a"}})", "invalid args `memos` for command `restore_memos`: invalid type: map, expected a sequence"},
      {"restore_memos", R"({"memos":["a"]})", "invalid args `memos` for command `restore_memos`: invalid type: string \"a\", expected struct Memo"},
      {"restore_memos", R"({"memos":[{"content":"c","completed":true,"use_count":0,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}]})", "invalid args `memos` for command `restore_memos`: missing field `id`"},
      {"restore_memos", R"({"memos":[{"id":"a","content":"c","completed":true,"use_count":0,"created_at":"2025-01-01T00:00:00Z"}]})", "invalid args `memos` for command `restore_memos`: missing field `updated_at`"},
      {"restore_memos", R"({"memos":[{"id":"a","content":"c","completed":1,"use_count":0,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}]})", "invalid args `memos` for command `restore_memos`: invalid type: integer `1`, expected a boolean"},
      {"restore_memos", R"({"memos":[{"id":"a","content":"c","completed":true,"use_count":-1,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}]})", "invalid args `memos` for command `restore_memos`: invalid value: integer `-1`, expected u64"},
      {"restore_memos", R"({"memos":[{"id":"a","content":"c","completed":true,"use_count":0,"sort_order":0.5,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}]})", "invalid args `memos` for command `restore_memos`: invalid type: floating point `0.5`, expected i64"},
      {"restore_memos", R"({"memos":[{"id":"a","content":"c","completed":true,"use_count":0,"created_at":"yesterday","updated_at":"2025-01-01T00:00:00Z"}]})", "invalid args `memos` for command `restore_memos`: invalid RFC 3339 timestamp \"yesterday\""},
  };
  for (const auto& c : cases) {
    TestApp t;
    EXPECT_EQ(rejection(call(t, c.name, c.args)), c.text) << c.name << " " << c.args;
    EXPECT_FALSE(std::filesystem::exists(t.storage_path())) << "a rejected call must change nothing";
  }
}

// Arguments larger or deeper than any request are refused before they are
// built: a value nested 100,000 levels deep overflows the stack when it is
// printed.
TEST(Dispatch, OversizedAndDeepArgumentsAreRejected) {
  const std::string deep = R"({"id":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  const std::string large = R"({"id":")" + std::string(kMaxRequestBytes, 'x') + R"("})";
  const std::pair<const std::string&, std::string> cases[] = {
      {deep, "request nests arrays and objects deeper than 64 levels"},
      {large, "request of " + std::to_string(large.size()) + " bytes is larger than the limit of 16777216 bytes"},
  };
  for (const auto& [args, reason] : cases) {
    TestApp t;
    EXPECT_EQ(rejection(call(t, "toggle_pin", args)), "invalid args for command `toggle_pin`: " + reason);
  }
}

TEST(Dispatch, LoadMemosIgnoresExtraMembersAndEmptyBody) {
  TestApp t;
  TestApp::write_file(t.storage_path(), R"([{"id":"a","content":"c","completed":true,"use_count":0,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}])");
  for (const char* args : {"", "{}", R"({"x":1,"payload":null})"}) {
    Reply r = call(t, "load_memos", args);
    ASSERT_TRUE(r.ok) << r.json;
    EXPECT_EQ(r.json,
              R"([{"id":"a","title":"c","content":"c","color":"amber","completed":true,"use_count":0,"pinned":false,)"
              R"("sort_order":0,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}])");
  }
}

TEST(Dispatch, OperationErrorsAreTheirDisplayText) {
  TestApp t;
  TestApp::write_file(t.storage_path(), "[");
  EXPECT_EQ(rejection(call(t, "load_memos", "{}")).rfind("메모 데이터 직렬화 중 오류가 발생했습니다: ", 0), 0u);
  EXPECT_EQ(rejection(call(t, "delete_memos", R"({"ids":[]})")), "선택된 메모가 없습니다.");
  t.paths.documents.reset();
  EXPECT_EQ(rejection(call(t, "toggle_pin", R"({"id":"a"})")), "문서 폴더 경로를 찾을 수 없습니다.");
}

// What a delete replies with goes back whole through the command, unknown
// members (as a newer page might send) ignored.
TEST(Dispatch, RestoreTakesMemosInTheirReplyForm) {
  TestApp t;
  Reply saved = call(t, "save_memo", R"({"payload":{"title":"t","content":"c","color":"sky"}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  auto list = nlohmann::json::parse(saved.json);
  list[0]["extra"] = true;
  const std::string id = list[0]["id"];
  ASSERT_TRUE(call(t, "delete_memos", R"({"ids":[")" + id + R"("]})").ok);
  Reply restored = call(t, "restore_memos", nlohmann::json{{"memos", list}}.dump());
  ASSERT_TRUE(restored.ok) << restored.json;
  EXPECT_EQ(restored.json, saved.json);
  EXPECT_EQ(rejection(call(t, "restore_memos", nlohmann::json{{"memos", list}}.dump())), "같은 ID의 메모가 이미 있습니다.");
}

TEST(Dispatch, SavePayloadAcceptsBothForms) {
  TestApp t;
  Reply object_form = call(t, "save_memo", R"({"payload":{"title":"t","content":"c","color":"sky","extra":1}})");
  ASSERT_TRUE(object_form.ok) << object_form.json;
  Reply array_form = call(t, "save_memo", R"({"payload":[null,"t2","c2","ink"]})");
  ASSERT_TRUE(array_form.ok) << array_form.json;
  auto list = nlohmann::json::parse(array_form.json);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["color"], "ink");
}

class InlineTasks final : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

TEST(Dispatch, ManualCheckRunsOnTheTaskRunnerAndRepliesWithAString) {
  TestApp t;
  InlineTasks tasks;
  t.app.tasks = &tasks;
  Reply r = call(t, "manual_check_update", "{}");
  // Whatever the outcome here (no update server), it is one JSON string.
  EXPECT_TRUE(nlohmann::json::parse(r.json).is_string()) << r.json;
}

}  // namespace
}  // namespace wendle
