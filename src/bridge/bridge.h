// The page-to-native command bridge, without the web view: how a request
// from the page is read, routed and answered. The web view side (wx_bridge)
// only moves text in and out; everything decided about a call lives here so
// that it can be tested without a display.
//
// Wire form (page/HOST.md). The page posts one JSON text per call through
// the script message handler "wendle":
//   {"id": <positive integer>, "cmd": <string>, "args": <object>,
//    "session": <string, optional>}
// Where the web view lets the shell answer a posted message itself, each
// message is answered through its own reply channel with an envelope of
// UTF-8 JSON (reply_encoder.h). Otherwise the shell answers each id
// exactly once by running
//   window.__wendleBridge.reply(ID, OK, VALUE)
// Subscribed events always go as
//   window.__wendleBridge.event(NAME, PAYLOAD)
// In scripts, VALUE and PAYLOAD are written as JSON.parse("...") of an
// ASCII-only string literal: what a memo holds reaches the page as data
// that the page parses, never as script code of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "bridge/permissions.h"
#include "bridge/reply_encoder.h"
#include "wendle/commands.h"

namespace wendle::platform {

// The name of the script message handler the page posts through.
inline constexpr std::string_view kBridgeHandlerName = "wendle";
// The last memo list sent to the asking session, whole. The page asks when
// it lacks the base of a change. Over a reply channel the bridge answers it
// from its reply encoder, which holds that list; a reply script (a page
// without a session) still goes to the command handler.
inline constexpr std::string_view kResendListCommand = "bridge.resend_list";

struct BridgeRequest {
  std::int64_t id = 0;
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
  // The page document's token for reply envelopes; empty when absent.
  std::string session;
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
// must be serialised JSON (empty counts as null, unless the reply carries
// its list as a value).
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
// Answers one posted message with its reply envelope. Called on the
// window's thread, exactly once per message that on_message accepted.
using ReplyChannel = std::function<void(std::string envelope)>;
// Runs work on the window's thread (at once when already there); may drop
// it once the window is gone.
using PostFn = std::function<void(std::function<void()> work)>;

// Routes requests from one window's page.
class BridgeRouter {
 public:
  // `post` is needed only for reply channels; without it replies are
  // encoded on whatever thread they come from.
  BridgeRouter(const PermissionTable* permissions, std::string window_label, ShellOperations* operations,
               CommandHandler commands, DeliverFn deliver, PostFn post = {});

  // Handles one posted message and answers it with a reply script.
  // `from_embedded_page` tells whether the window's document is the
  // program's own page; when it is not, the message is dropped unanswered.
  // Never throws: a failure inside a command rejects that call.
  void on_message(std::string_view text, bool from_embedded_page);

  // The same for a message the web view lets the shell answer itself:
  // the reply goes to `channel` as an envelope. Returns false, leaving
  // `channel` uncalled, only for a message from another document.
  bool on_message(std::string_view text, bool from_embedded_page, ReplyChannel channel);

 private:
  // How one request is answered: a script by id, or its own channel.
  struct Answer {
    std::int64_t id = 0;
    std::string session;
    ReplyChannel channel;  // empty: a reply script
  };

  void route(std::string_view text, Answer answer);
  void run_shell_operation(const BridgeRequest& request, const Answer& answer);
  void run_command(const BridgeRequest& request, Answer answer);
  void resend_list(Answer answer);
  void reply(const Answer& answer, Reply reply);

  const PermissionTable* permissions_;
  std::string window_label_;
  ShellOperations* operations_;
  CommandHandler commands_;
  DeliverFn deliver_;
  PostFn post_;
  // Shared with reply channels that may answer after the router is gone.
  std::shared_ptr<ReplyEncoder> encoder_ = std::make_shared<ReplyEncoder>();
};

}  // namespace wendle::platform
