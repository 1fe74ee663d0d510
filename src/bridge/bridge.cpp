#include "bridge/bridge.h"

#include <exception>
#include <limits>
#include <utility>

#include "platform/memory.h"
#include "wendle/request_json.h"

namespace wendle::platform {
namespace {

using nlohmann::json;

std::optional<std::int64_t> read_id(const json& message) {
  auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// A command on a long list frees megabytes at once: the list it replaced,
// the file's text, the reply's text and its envelope. glibc keeps what it
// freed inside its heap (after the first such free it also lets the heap
// grow that much before giving any back): about 7 MiB at 10,000 memos and
// 3 MiB at 1,000 (a reply of 0.7 MB), so after a reply of a few hundred
// memos the free memory goes back to the system. It costs under a
// millisecond.
constexpr std::size_t kLargeReplyBytes = 256 * 1024;
// The same for a reply that carries its list as a value, whose text may
// never be written: memos of 200 characters take about 700 bytes each.
constexpr std::size_t kLargeReplyMemos = 370;

bool is_large_reply(const Reply& reply) {
  return reply.json.size() >= kLargeReplyBytes || (reply.list && reply.list->size() >= kLargeReplyMemos);
}

}  // namespace

tl::expected<BridgeRequest, BridgeParseError> parse_bridge_request(std::string_view text) {
  auto parsed = parse_request_json(text);
  if (!parsed && parsed.error().refusal != RequestRefusal::Malformed) {
    // Too large or too deep: refused unbuilt, and answered if the id shows.
    return tl::unexpected(BridgeParseError{peek_request_id(text), parsed.error().text});
  }
  if (!parsed || !parsed->is_object()) {
    return tl::unexpected(BridgeParseError{std::nullopt, "bridge message is not a JSON object"});
  }
  json& message = *parsed;
  auto id = read_id(message);
  if (!id) return tl::unexpected(BridgeParseError{std::nullopt, "bridge message has no integer id"});

  BridgeRequest request;
  request.id = *id;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return tl::unexpected(BridgeParseError{id, "bridge message has no command name"});
  }
  request.cmd = cmd->get<std::string>();
  auto args = message.find("args");
  if (args != message.end() && !args->is_null()) request.args = std::move(*args);
  auto session = message.find("session");
  if (session != message.end() && session->is_string()) request.session = session->get<std::string>();
  return request;
}

bool is_shell_operation(std::string_view cmd) { return cmd.starts_with("shell."); }

std::string json_parse_expression(std::string_view json_text) {
  // ensure_ascii turns every non-ASCII character (U+2028 included) into an
  // escape, so the literal is valid JavaScript whatever the text holds.
  std::string literal = json(std::string(json_text)).dump(-1, ' ', true, json::error_handler_t::replace);
  return "JSON.parse(" + literal + ")";
}

std::string reply_script(std::int64_t id, const Reply& reply) {
  std::string script = "window.__wendleBridge.reply(";
  script += std::to_string(id);
  script += reply.ok ? ", true, " : ", false, ";
  if (reply.json.empty() && reply.list) {
    script += json_parse_expression(reply.text());
  } else {
    script += json_parse_expression(reply.json.empty() ? std::string_view("null") : std::string_view(reply.json));
  }
  if (!reply.notice.empty()) {
    script += ", ";
    script += json(reply.notice).dump(-1, ' ', true, json::error_handler_t::replace);
  }
  script += ");";
  return script;
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  std::string script = "window.__wendleBridge.event(";
  script += json(std::string(event)).dump(-1, ' ', true, json::error_handler_t::replace);
  script += ", ";
  script += json_parse_expression(payload.dump(-1, ' ', false, json::error_handler_t::replace));
  script += ");";
  return script;
}

BridgeRouter::BridgeRouter(const PermissionTable* permissions, std::string window_label,
                           ShellOperations* operations, CommandHandler commands, DeliverFn deliver, PostFn post)
    : permissions_(permissions),
      window_label_(std::move(window_label)),
      operations_(operations),
      commands_(std::move(commands)),
      deliver_(std::move(deliver)),
      post_(std::move(post)) {}

void BridgeRouter::on_message(std::string_view text, bool from_embedded_page) {
  if (!from_embedded_page) return;
  route(text, Answer{});
}

bool BridgeRouter::on_message(std::string_view text, bool from_embedded_page, ReplyChannel channel) {
  if (!from_embedded_page) return false;
  Answer answer;
  answer.channel = std::move(channel);
  route(text, std::move(answer));
  return true;
}

void BridgeRouter::route(std::string_view text, Answer answer) {
  auto request = parse_bridge_request(text);
  if (!request) {
    // A script needs an id to find its call; a channel is the call.
    if (request.error().id || answer.channel) {
      answer.id = request.error().id.value_or(0);
      reply(answer, Reply::reject(request.error().message));
    }
    return;
  }
  answer.id = request->id;
  answer.session = request->session;
  if (answer.channel && request->cmd == kResendListCommand) {
    resend_list(std::move(answer));
  } else if (is_shell_operation(request->cmd)) {
    run_shell_operation(*request, answer);
  } else {
    run_command(*request, std::move(answer));
  }
}

void BridgeRouter::run_shell_operation(const BridgeRequest& request, const Answer& answer) {
  auto allowed = permissions_ ? permissions_->check(window_label_, true, request.cmd)
                              : tl::expected<void, std::string>(tl::unexpect, not_allowed_text(request.cmd));
  if (!allowed) {
    reply(answer, Reply::reject(allowed.error()));
    return;
  }
  try {
    auto result = operations_ ? operations_->call(request.cmd, request.args)
                              : tl::expected<nlohmann::json, std::string>(tl::unexpect, "no window");
    if (result) {
      reply(answer, Reply::resolve(result->dump(-1, ' ', false, json::error_handler_t::replace)));
    } else {
      reply(answer, Reply::reject(result.error()));
    }
  } catch (const std::exception& e) {
    reply(answer, Reply::reject(e.what()));
  }
}

void BridgeRouter::run_command(const BridgeRequest& request, Answer answer) {
  // The reply channel may outlive this router's caller (an asynchronous
  // command answers later from a worker), so it holds its own copies of
  // what it needs, never the router.
  ReplyFn done;
  if (answer.channel) {
    done = [answer, encoder = encoder_, post = post_](Reply r) {
      auto send = [answer, encoder, r = std::move(r)]() mutable {
        const bool large = is_large_reply(r);
        answer.channel(encoder->encode(answer.session, std::move(r)));
        // The page is applying the reply by now; the list it replaced is
        // freed meanwhile.
        encoder->take_replaced().reset();
        if (large) release_free_memory();
      };
      if (post) {
        post(std::move(send));
      } else {
        send();
      }
    };
  } else {
    done = [id = answer.id, deliver = deliver_](Reply r) {
      const bool large = is_large_reply(r);
      deliver(reply_script(id, r));
      if (large) release_free_memory();
    };
  }
  try {
    commands_(request.cmd, request.args, done);
  } catch (const std::exception& e) {
    reply(answer, Reply::reject(e.what()));
  } catch (...) {
    reply(answer, Reply::reject("command failed"));
  }
}

void BridgeRouter::resend_list(Answer answer) {
  // The encoder holds the last list it sent (shared with the store's
  // cache), so no command runs. It goes out behind any reply still posted,
  // which the page applies first.
  auto send = [answer, encoder = encoder_] {
    answer.channel(encoder->resend(answer.session));
    encoder->take_replaced().reset();
  };
  if (post_) {
    post_(std::move(send));
  } else {
    send();
  }
}

void BridgeRouter::reply(const Answer& answer, Reply r) {
  if (answer.channel) {
    answer.channel(value_envelope(r));
  } else {
    deliver_(reply_script(answer.id, r));
  }
}

}  // namespace wendle::platform
