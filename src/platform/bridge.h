// The page-to-native command bridge, without the web view: how a request
// from the page is read, routed and answered. The web view side (wx_bridge)
// only moves text in and out; everything decided about a call lives here so
// that it can be tested without a display.
//
// Wire form (page/HOST.md). The page posts one JSON text per call through
// the script message handler "wendle":
//   {"id": <positive integer>, "cmd": <string>, "args": <object>}
// and the shell answers each id exactly once by running
//   window.__wendleBridge.reply(ID, OK, VALUE)
// and sends subscribed events as
//   window.__wendleBridge.event(NAME, PAYLOAD)
// VALUE and PAYLOAD are always written as JSON.parse("...") of an ASCII-only
// string literal: what a memo holds reaches the page as data that the page
// parses, never as script code of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "platform/permissions.h"
#include "wendle/commands.h"

namespace wendle::platform {

// The name of the script message handler the page posts through.
inline constexpr std::string_view kBridgeHandlerName = "wendle";

struct BridgeRequest {
  std::int64_t id = 0;
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
};

// Why a message could not become a request. Without an id nobody can be
// answered and the message is dropped; with one the call is rejected.
// A message larger or deeper than any request (wendle/request_json.h) is
// refused before it is built; its id is still read where it can be.
struct BridgeParseError {
  std::optional<std::int64_t> id;
  std::string message;
};

tl::expected<BridgeRequest, BridgeParseError> parse_bridge_request(std::string_view text);

// True for the shell's own operations (names starting "shell."), which go
// through the permission table; everything else is a back-end command.
bool is_shell_operation(std::string_view cmd);

// A JavaScript expression whose value is the JSON value of `json_text`:
// JSON.parse of an ASCII-only string literal. Invalid UTF-8 is replaced.
std::string json_parse_expression(std::string_view json_text);

// The scripts that answer request `id` and send an event. `reply.json`
// must be serialised JSON (empty counts as null).
std::string reply_script(std::int64_t id, const Reply& reply);
std::string event_script(std::string_view event, const nlohmann::json& payload);

// The shell operations a window offers its page. Runs on the main thread.
class ShellOperations {
 public:
  virtual ~ShellOperations() = default;
  // The operation's result, or a failure text. Called only for operations
  // the permission table granted.
  virtual tl::expected<nlohmann::json, std::string> call(std::string_view operation,
                                                         const nlohmann::json& args) = 0;
};

// A back-end command: name, argument object (any JSON value the page sent;
// non-objects are the handler's to reject) and the reply channel.
using CommandHandler = std::function<void(std::string_view name, const nlohmann::json& args, const ReplyFn& done)>;
// Runs one reply script in the page. May be called from any thread.
using DeliverFn = std::function<void(std::string message)>;

// Routes requests from one window's page.
class BridgeRouter {
 public:
  BridgeRouter(const PermissionTable* permissions, std::string window_label, ShellOperations* operations,
               CommandHandler commands, DeliverFn deliver);

  // Handles one posted message. `from_embedded_page` tells whether the
  // window's document is the program's own page; when it is not, the
  // message is dropped unanswered. Never throws: a failure inside a
  // command rejects that call.
  void on_message(std::string_view text, bool from_embedded_page);

 private:
  void run_shell_operation(const BridgeRequest& request);
  void run_command(const BridgeRequest& request);
  void reply(std::int64_t id, const Reply& reply);

  const PermissionTable* permissions_;
  std::string window_label_;
  ShellOperations* operations_;
  CommandHandler commands_;
  DeliverFn deliver_;
};

}  // namespace wendle::platform
