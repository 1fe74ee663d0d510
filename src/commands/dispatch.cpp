// The command table: name, argument readers, operation, reply.
#include <algorithm>
#include <thread>

#include "args.h"
#include "wendle/commands.h"
#include "wendle/request_json.h"
#include "wendle/updates.h"

namespace wendle {
namespace {

using Json = nlohmann::json;

// Reading one argument: the key must be present and convert; otherwise the
// whole request is rejected with the bridge's argument error.
class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  template <typename Fn>
  auto read(const char* key, Fn convert) -> decltype(convert(Json{})) {
    auto it = args_.find(key);
    if (it == args_.end()) {
      return tl::unexpected(fail(key, "command " + std::string(command_) + " missing required key " + key));
    }
    auto value = convert(*it);
    if (!value) return tl::unexpected(fail(key, value.error()));
    return value;
  }

 private:
  std::string fail(const char* key, const std::string& reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason;
  }
  std::string_view command_;
  const Json& args_;
};

Reply to_reply(MemoState& state, const MemoResult<SharedMemoList>& result) {
  if (!result) return Reply::reject(result.error().message());
  Reply reply = Reply::resolve(*result);
  if (auto notice = state.take_notice()) reply.notice = notice->message();
  return reply;
}

using SyncCommand = Reply (*)(const AppHandle&, MemoState&, ArgReader&);

struct Row {
  std::string_view name;
  SyncCommand run;  // null for the one asynchronous command
};

// Each row reads its arguments in table order and stops at the first failure.
constexpr Row kTable[] = {
    {"load_memos", [](const AppHandle& app, MemoState& state, ArgReader&) { return to_reply(state, load_memos(app, state)); }},
    {"save_memo",
     [](const AppHandle& app, MemoState& state, ArgReader& in) {
       auto payload = in.read("payload", args::read_payload);
       if (!payload) return Reply::reject(payload.error());
       return to_reply(state, save_memo(app, state, *payload));
     }},
    {"copy_memo_to_clipboard",
     [](const AppHandle& app, MemoState& state, ArgReader& in) {
       auto id = in.read("id", args::read_string);
       if (!id) return Reply::reject(id.error());
       return to_reply(state, copy_memo_to_clipboard(app, state, *id));
     }},
    {"delete_memos",
     [](const AppHandle& app, MemoState& state, ArgReader& in) {
       auto ids = in.read("ids", args::read_string_list);
       if (!ids) return Reply::reject(ids.error());
       return to_reply(state, delete_memos(app, state, *ids));
     }},
    {"toggle_pin",
     [](const AppHandle& app, MemoState& state, ArgReader& in) {
       auto id = in.read("id", args::read_string);
       if (!id) return Reply::reject(id.error());
       return to_reply(state, toggle_pin(app, state, *id));
     }},
    {"reorder_memos",
     [](const AppHandle& app, MemoState& state, ArgReader& in) {
       auto order = in.read("orderIds", args::read_string_list);
       if (!order) return Reply::reject(order.error());
       return to_reply(state, reorder_memos(app, state, *order));
     }},
    {"bulk_move_memos",
     [](const AppHandle& app, MemoState& state, ArgReader& in) {
       auto ids = in.read("ids", args::read_string_list);
       if (!ids) return Reply::reject(ids.error());
       auto direction = in.read("direction", args::read_direction);
       if (!direction) return Reply::reject(direction.error());
       return to_reply(state, bulk_move_memos(app, state, *ids, *direction));
     }},
    {"restore_memos",
     [](const AppHandle& app, MemoState& state, ArgReader& in) {
       auto memos = in.read("memos", args::read_memo_list);
       if (!memos) return Reply::reject(memos.error());
       return to_reply(state, restore_memos(app, state, *memos));
     }},
    {"manual_check_update", nullptr},
};

void run_update_check(const AppHandle& app, const ReplyFn& done) {
  // The task owns copies: the caller's frame is gone by the time it runs.
  auto task = [app, done] {
    auto result = manual_check_update(app);
    done(result ? Reply::resolve(Json(*result).dump()) : Reply::reject(result.error()));
  };
  if (app.tasks) {
    app.tasks->spawn(std::move(task));
  } else {
    std::thread(std::move(task)).detach();
  }
}

}  // namespace

Reply Reply::reject(std::string_view text) {
  return {false, Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace), {}, std::nullopt};
}

std::string Reply::text() const {
  if (json.empty() && list) return encode_memos_compact(*list);
  return json;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

const std::vector<std::string_view>& command_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const Row& row : kTable) out.push_back(row.name);
    return out;
  }();
  return names;
}

void dispatch(const AppHandle& app, MemoState& state, std::string_view name, const Json& args,
              const ReplyFn& done) {
  for (const Row& row : kTable) {
    if (row.name != name) continue;
    if (!row.run) return run_update_check(app, done);
    static const Json kEmpty = Json::object();
    ArgReader reader(name, args.is_object() ? args : kEmpty);
    return done(row.run(app, state, reader));
  }
  done(Reply::reject(command_not_found_text(name)));
}

void dispatch_text(const AppHandle& app, MemoState& state, std::string_view name, std::string_view args_json,
                   const ReplyFn& done) {
  // An unknown name is reported as such whatever the body holds.
  if (std::find(command_names().begin(), command_names().end(), name) == command_names().end()) {
    return dispatch(app, state, name, Json::object(), done);
  }
  Json args = Json::object();
  if (args_json.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    auto parsed = parse_request_json(args_json);
    const std::string prefix = "invalid args for command `" + std::string(name) + "`: ";
    if (!parsed && parsed.error().refusal != RequestRefusal::Malformed) {
      return done(Reply::reject(prefix + parsed.error().text));
    }
    if (!parsed || !parsed->is_object()) return done(Reply::reject(prefix + "expected a JSON object of arguments"));
    args = std::move(*parsed);
  }
  // Copied: manual_check_update answers later, from its task.
  dispatch(app, state, name, args, [done](Reply r) {
    if (r.list) {
      r.json = r.text();
      r.list.reset();
    }
    done(std::move(r));
  });
}

}  // namespace wendle
