/*
 * Tests the path of a page's message through the bridge: parsing it, routing it to a command or a
 * window operation, and writing the answer as a script. The parse tests use the parser alone, and
 * the script tests take scripts apart with read_script instead of comparing their text.
 * RouterFixture joins both ends: messages enter through on_message, recorders note what was
 * called, and reply scripts become JSON again in `sent`. The last test builds a second router that
 * answers through a channel and leaves command replies in a queue the test runs by hand.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "wendle/request_json.h"

namespace wendle::platform {
namespace {

using nlohmann::json;

TEST(BridgeParse, ReadsWellFormedRequests) {
  // The args stay JSON, so nested members remain reachable, and the UTF-8 title comes through
  // unchanged.
  auto request = parse_bridge_request(R"({"id":7,"cmd":"save_memo","args":{"payload":{"title":"제목"}}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->id, 7);
  EXPECT_EQ(request->cmd, "save_memo");
  EXPECT_EQ(request->args["payload"]["title"], "제목");

  // No args (or null) is an empty object; other shapes are passed on for
  // the command table to reject with its own argument error.
  for (const char* text : {R"({"id":1,"cmd":"load_memos"})", R"({"id":1,"cmd":"load_memos","args":null})"}) {
    auto bare = parse_bridge_request(text);
    ASSERT_TRUE(bare) << text;
    EXPECT_EQ(bare->args, json::object()) << text;
  }
  auto array_args = parse_bridge_request(R"({"id":2,"cmd":"load_memos","args":[1]})");
  ASSERT_TRUE(array_args);
  EXPECT_TRUE(array_args->args.is_array());
}

TEST(BridgeParse, MessagesWithoutAnIdAreDroppedOthersRejected) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> id;  // who can be told
  };
  // An id counts only as an integer that fits std::int64_t. "7" is a string, 1.5 has a fraction,
  // and 18446744073709551615 is 2^64 - 1, above the signed maximum of 9223372036854775807, so
  // those errors carry no id. For ids 3, 4 and 5 the id is readable and the trouble is cmd:
  // absent, empty or a number.
  const Case cases[] = {
      {"", std::nullopt},
      {"not json", std::nullopt},
      {"[1,2]", std::nullopt},
      {R"("text")", std::nullopt},
      {R"({"cmd":"load_memos"})", std::nullopt},
      {R"({"id":"7","cmd":"load_memos"})", std::nullopt},
      {R"({"id":1.5,"cmd":"load_memos"})", std::nullopt},
      {R"({"id":18446744073709551615,"cmd":"load_memos"})", std::nullopt},
      {R"({"id":3})", 3},
      {R"({"id":4,"cmd":""})", 4},
      {R"({"id":5,"cmd":17})", 5},
  };
  for (const auto& c : cases) {
    auto result = parse_bridge_request(c.text);
    // Has to end the test on a success, since error() may only be read from a result that holds
    // one.
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().id, c.id) << c.text;
  }
}

// Reads back what a reply or event script hands the page: the function
// called, its leading arguments as written, and the value JSON.parse gives.
struct ScriptCall {
  std::string function;
  std::string leading;  // e.g. "9, true" or "\"window-resized\""
  json value;
};

// Expects the shape name(leading, JSON.parse("...")); and cuts it by position. The checks are
// EXPECT because ASSERT macros return without a value, which a function returning ScriptCall
// cannot do.
ScriptCall read_script(const std::string& script) {
  ScriptCall call;
  const std::string parse = "JSON.parse(";
  auto open = script.find('(');
  auto value_at = script.find(parse);
  EXPECT_NE(value_at, std::string::npos) << script;
  EXPECT_TRUE(script.ends_with("));")) << script;
  call.function = script.substr(0, open);
  // The 3 is the opening parenthesis plus the ", " before JSON.parse. For reply(9, true,
  // JSON.parse(...)) open is 27 and value_at is 37, so 37 - 27 - 3 = 7 characters remain: "9,
  // true".
  call.leading = script.substr(open + 1, value_at - open - 3);
  // The last 3 characters are the "));" checked above; what is left is the quoted literal alone.
  std::string literal = script.substr(value_at + parse.size(), script.size() - value_at - parse.size() - 3);
  // json::parse throws when anything follows the first value, so text that escaped from the
  // literal would fail here.
  json text = json::parse(literal);  // one JSON string literal ...
  EXPECT_TRUE(text.is_string()) << script;
  call.value = json::parse(text.get<std::string>());  // ... holding the value's JSON
  return call;
}

TEST(BridgeScripts, RepliesAndEventsCallThePageBridge) {
  auto resolved = read_script(reply_script(9, Reply::resolve(R"([{"id":"a"}])")));
  EXPECT_EQ(resolved.function, "window.__wendleBridge.reply");
  EXPECT_EQ(resolved.leading, "9, true");
  EXPECT_EQ(resolved.value, json::parse(R"([{"id":"a"}])"));

  // A rejection's plain message is made into JSON by the script writer, whereas a resolved reply
  // already holds JSON text.
  auto rejected = read_script(reply_script(10, Reply::reject("메모를 찾을 수 없습니다.")));
  EXPECT_EQ(rejected.leading, "10, false");
  EXPECT_EQ(rejected.value, "메모를 찾을 수 없습니다.");

  // A success with empty text still has to give JSON.parse something valid, so it arrives as null.
  EXPECT_EQ(read_script(reply_script(11, Reply{true, "", {}})).value, nullptr);

  // An event has a name where a reply has its id and outcome; the name is written as a quoted
  // string.
  auto event = read_script(event_script("window-resized", json{{"width", 1200}, {"height", 860}}));
  EXPECT_EQ(event.function, "window.__wendleBridge.event");
  EXPECT_EQ(event.leading, R"("window-resized")");
  EXPECT_EQ(event.value, (json{{"width", 1200}, {"height", 860}}));
}

TEST(BridgeScripts, MemoTextTravelsAsDataInAnAsciiLiteral) {
  // Memo text that would break out of a script if it were spliced as code.
  const std::string hostile = "\"); alert(1); (\"</script>\\ \u2028\u2029 줄 😀 `${x}` '";
  std::string script = reply_script(1, Reply::resolve(json::array({{{"content", hostile}}}).dump()));
  // The loop variable is unsigned because a plain char may be signed, and then a byte such as 0xEC
  // would be negative and pass the comparison.
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << script;
  auto call = read_script(script);
  EXPECT_EQ(call.value[0]["content"], hostile);
  // The literal parsed as one JSON string with nothing after it, so the
  // script is the fixed call around data.
  EXPECT_TRUE(script.starts_with("window.__wendleBridge.reply(1, true, JSON.parse(\"")) << script;
}

// A router wired to recorders instead of a window.
struct RouterFixture : ::testing::Test {
  // Stands in for the window: two names fail in the two ways an operation can, and other names
  // echo their input so that a test can see what was passed on.
  struct FakeOperations : ShellOperations {
    std::vector<std::string> calls;
    tl::expected<json, std::string> call(std::string_view op, const json& args) override {
      // Recorded before the failures, so `calls` also lists operations that were refused or threw.
      calls.emplace_back(op);
      if (op == "shell.window.fail") return tl::unexpected(std::string("refused by the window"));
      if (op == "shell.window.throw") throw std::runtime_error("window exploded");
      return json{{"op", op}, {"args", args}};
    }
  };

  // The reply script as the {id, ok, value|error} it stands for.
  static json as_message(const std::string& script) {
    // Reads reply scripts only: "10, false" splits at the comma into id 10 and ok false, while an
    // event's leading text does not start with a number and std::stoll would throw.
    auto call = read_script(script);
    auto comma = call.leading.find(", ");
    json message = {{"id", std::stoll(call.leading.substr(0, comma))}, {"ok", call.leading.ends_with("true")}};
    message[message["ok"].get<bool>() ? "value" : "error"] = call.value;
    return message;
  }

  PermissionTable table;
  FakeOperations operations;
  std::vector<std::pair<std::string, std::string>> commands;  // name, args
  std::vector<json> sent;
  ReplyFn later;  // an asynchronous command's reply channel
  // Declared after the members it points to and captures, so they are built before the router and
  // destroyed after it.
  BridgeRouter router{&table, "main", &operations,
                      [this](std::string_view name, const json& args, const ReplyFn& done) {
                        commands.emplace_back(std::string(name), args.dump());
                        if (name == "slow") {
                          // Keeps a copy of the channel and returns without replying; the test
                          // calls it later to finish the command.
                          later = done;
                        } else if (name == "explode") {
                          throw std::runtime_error("boom");
                        } else {
                          done(Reply::resolve(R"(["done"])"));
                        }
                      },
                      [this](std::string script) { sent.push_back(as_message(script)); }};

  // The router holds a pointer to the table, so grants made after its construction still count.
  // The failing operations need a grant to be reached at all, and set_title is granted to another
  // label to show that "main" gains nothing from it.
  RouterFixture() {
    table.grant("main", "shell.window.set_inner_size");
    table.grant("main", "shell.window.fail");
    table.grant("main", "shell.window.throw");
    table.grant("other", "shell.window.set_title");
  }
};

// No command name used here has a grant, yet the three of them reach the handler.
TEST_F(RouterFixture, CommandsBypassThePermissionTableAndAnswerById) {
  router.on_message(R"({"id":1,"cmd":"load_memos","args":{"extra":true}})", true);
  router.on_message(R"({"id":2,"cmd":"slow"})", true);
  router.on_message(R"({"id":3,"cmd":"explode"})", true);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0], (std::pair<std::string, std::string>{"load_memos", R"({"extra":true})"}));
  // Two replies for three commands: "slow" has kept its channel, and the exception from "explode"
  // became a rejection with its what() text.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (json{{"id", 1}, {"ok", true}, {"value", {"done"}}}));
  EXPECT_EQ(sent[1], (json{{"id", 3}, {"ok", false}, {"error", "boom"}}));
  // The asynchronous reply arrives later, still tagged with its own id.
  ASSERT_TRUE(later);
  later(Reply::resolve(R"("최신 버전입니다.")"));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], (json{{"id", 2}, {"ok", true}, {"value", "최신 버전입니다."}}));
  EXPECT_TRUE(operations.calls.empty());
}

TEST_F(RouterFixture, ShellOperationsRunOnlyWhenGranted) {
  router.on_message(R"({"id":1,"cmd":"shell.window.set_inner_size","args":{"width":800,"height":600}})", true);
  router.on_message(R"({"id":2,"cmd":"shell.window.set_title","args":{"title":"x"}})", true);
  router.on_message(R"({"id":3,"cmd":"shell.clipboard.read_text"})", true);
  router.on_message(R"({"id":4,"cmd":"shell.window.fail"})", true);
  router.on_message(R"({"id":5,"cmd":"shell.window.throw"})", true);
  // The operations without a grant are missing from the list, so the check comes before the call.
  EXPECT_EQ(operations.calls, (std::vector<std::string>{"shell.window.set_inner_size", "shell.window.fail", "shell.window.throw"}));
  ASSERT_EQ(sent.size(), 5u);
  // The fake echoes its arguments, which shows that they arrived unchanged.
  EXPECT_EQ(sent[0]["value"]["args"], (json{{"width", 800}, {"height", 600}}));
  EXPECT_EQ(sent[1], (json{{"id", 2}, {"ok", false}, {"error", "Command shell.window.set_title not allowed by ACL"}}));
  EXPECT_EQ(sent[2], (json{{"id", 3}, {"ok", false}, {"error", "Command shell.clipboard.read_text not allowed by ACL"}}));
  // A returned error and a thrown exception reach the page in the same form, with their text as
  // the error.
  EXPECT_EQ(sent[3], (json{{"id", 4}, {"ok", false}, {"error", "refused by the window"}}));
  EXPECT_EQ(sent[4], (json{{"id", 5}, {"ok", false}, {"error", "window exploded"}}));
  EXPECT_TRUE(commands.empty());
}

// The second argument says whether the message came from the page. When false, even a granted
// operation is not run and no rejection is sent, although the ids are readable.
TEST_F(RouterFixture, MessagesFromAnotherDocumentAreDroppedUnanswered) {
  router.on_message(R"({"id":1,"cmd":"delete_memos","args":{"ids":["a"]}})", false);
  router.on_message(R"({"id":2,"cmd":"shell.window.set_inner_size","args":{"width":800,"height":600}})", false);
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(operations.calls.empty());
  EXPECT_TRUE(sent.empty());
}

TEST_F(RouterFixture, MalformedMessagesAreRejectedWhenTheyCarryAnId) {
  router.on_message("garbage", true);
  router.on_message(R"({"id":6})", true);
  // One answer for two messages: "garbage" has no id to reply to, while the missing cmd is
  // reported under id 6.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], 6);
  EXPECT_EQ(sent[0]["ok"], false);
  EXPECT_TRUE(sent[0]["error"].is_string());
}

// A message larger or deeper than any request is answered when its id can be
// read and dropped otherwise; it never reaches a command and is never built
// (a value nested 100,000 levels deep overflows the stack when printed).
TEST_F(RouterFixture, OversizedAndDeepMessagesAreRefusedUnbuilt) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The text alone fills the limit, so the JSON around it pushes the message over.
  const std::string big(kMaxRequestBytes, 'x');
  // Where the id stands matters only for size: behind the deep args id 2 is still found, but
  // behind the oversized text id 4 is not, and that message is dropped.
  const struct {
    std::string text;
    std::optional<std::int64_t> id;
  } cases[] = {
      {R"({"id":1,"cmd":"load_memos","args":)" + deep + "}", 1},
      {R"({"cmd":"load_memos","args":)" + deep + R"(,"id":2})", 2},
      {R"({"cmd":"load_memos","args":)" + deep + "}", std::nullopt},
      {R"({"id":3,"cmd":"load_memos","args":")" + big + R"("})", 3},
      {R"({"cmd":"load_memos","args":")" + big + R"(","id":4})", std::nullopt},
  };
  for (const auto& c : cases) {
    // Cleared for each case so the count below is that case's own; `commands` is left to add up,
    // so one stray call would fail the later cases too.
    sent.clear();
    router.on_message(c.text, true);
    EXPECT_TRUE(commands.empty());
    if (!c.id) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << *c.id;
    EXPECT_EQ(sent[0]["id"], *c.id);
    EXPECT_EQ(sent[0]["ok"], false);
    EXPECT_TRUE(sent[0]["error"].get<std::string>().starts_with("request ")) << sent[0]["error"];
  }
}


// The same router answering each message through its own channel.
TEST_F(RouterFixture, ChannelsGetEnvelopesAndListsTravelAsChanges) {
  std::vector<json> answers;
  auto channel = [&answers](std::string envelope) { answers.push_back(json::parse(envelope)); };
  // Stands in for the window thread's queue: work waits here until the test runs it, which makes
  // the order of answers visible.
  std::vector<std::function<void()>> posted;
  BridgeRouter posting{&table, "main", &operations,
                       [this](std::string_view name, const json& args, const ReplyFn& done) {
                         commands.emplace_back(std::string(name), args.dump());
                         if (name == "slow") {
                           later = done;
                         } else if (name == "pin" || name == "bridge.resend_list") {
                           // The store's list after the pin is what a resend gets.
                           done(Reply::resolve(R"([{"id":"b","pinned":true},{"id":"a","pinned":false}])"));
                         } else {
                           done(Reply::resolve(R"([{"id":"a","pinned":false},{"id":"b","pinned":false}])"));
                         }
                       },
                       [this](std::string script) { sent.push_back(as_message(script)); },
                       [&posted](std::function<void()> work) { posted.push_back(std::move(work)); }};

  // The return value says whether the message was taken, not whether it succeeded: a message from
  // another document gives false and no answer, while the refused and malformed ones below give
  // true.
  EXPECT_FALSE(posting.on_message(R"({"id":1,"cmd":"load_memos","session":"s"})", false, channel));
  EXPECT_TRUE(posting.on_message(R"({"id":2,"cmd":"load_memos","session":"s"})", true, channel));
  EXPECT_TRUE(posting.on_message(R"({"id":3,"cmd":"pin","session":"s"})", true, channel));
  EXPECT_TRUE(posting.on_message(R"({"id":4,"cmd":"shell.window.set_inner_size","session":"s"})", true, channel));
  EXPECT_TRUE(posting.on_message(R"({"id":5,"cmd":"shell.window.set_title","session":"s"})", true, channel));
  EXPECT_TRUE(posting.on_message("garbage", true, channel));
  EXPECT_TRUE(posting.on_message(R"({"id":6,"cmd":"bridge.resend_list","session":"s"})", true, channel));
  EXPECT_TRUE(posting.on_message(R"({"id":7,"cmd":"bridge.resend_list","session":"other"})", true, channel));
  EXPECT_TRUE(posting.on_message(R"({"id":8,"cmd":"slow","session":"s"})", true, channel));
  // Command replies are encoded on the window's thread, in reply order.
  ASSERT_EQ(posted.size(), 4u);
  for (auto& work : posted) work();
  ASSERT_TRUE(later);
  later(Reply::resolve(R"("최신 버전입니다.")"));
  // A late reply is queued like the others instead of being answered from inside the call.
  ASSERT_EQ(posted.size(), 5u);
  posted[4]();

  // Eight messages were taken, so eight answers: ids 4, 5 and the garbage first, then 2, 3, 6 and
  // 7 from the queue, and 8 last.
  ASSERT_EQ(answers.size(), 8u);
  // Rejections and shell answers come at once; command replies as posted.
  EXPECT_EQ(answers[0]["value"]["op"], "shell.window.set_inner_size");
  EXPECT_EQ(answers[1], (json{{"ok", false}, {"value", "Command shell.window.set_title not allowed by ACL"}}));
  EXPECT_EQ(answers[2]["ok"], false);
  EXPECT_TRUE(answers[2]["value"].is_string());
  EXPECT_EQ(answers[3]["list"], json::parse(R"([{"id":"a","pinned":false},{"id":"b","pinned":false}])"));
  // The pin reply builds on the list sent for id 2. Only "b" differs, so only "b" travels, and the
  // order is added because "b" moved ahead of "a".
  EXPECT_EQ(answers[4]["base"], answers[3]["seq"]);
  EXPECT_EQ(answers[4]["changed"], json::parse(R"([{"id":"b","pinned":true}])"));
  EXPECT_EQ(answers[4]["order"], json::parse(R"(["b","a"])"));
  // A resend is the command handler's current list, whole, under a new number.
  EXPECT_EQ(answers[5]["list"], json::parse(R"([{"id":"b","pinned":true},{"id":"a","pinned":false}])"));
  EXPECT_GT(answers[5]["seq"], answers[4]["seq"]);
  EXPECT_EQ(answers[6], (json{{"ok", true}, {"value", nullptr}})) << "that session was sent no list";
  EXPECT_EQ(answers[7], (json{{"ok", true}, {"value", "최신 버전입니다."}}));
  EXPECT_TRUE(sent.empty()) << "no reply goes as a script";
}

}  // namespace
}  // namespace wendle::platform
