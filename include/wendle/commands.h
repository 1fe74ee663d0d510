// The command table between the board page and the back end.
//
// One entry point, used alike by the desktop bridge, the development server
// and the tests: a command name and its JSON argument object go in, and the
// reply comes out as a resolved or rejected JSON value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendle/app.h"
#include "wendle/store.h"

namespace wendle {

// The settled outcome of one call. `json` is serialised JSON text: on
// success the value the page's promise resolves with; on failure the
// rejection value, which is always a JSON string.
//
// A memo command's reply carries its list as a value instead (`list`, the
// stored list, shared with the cache) and leaves `json` empty: the bridge
// sends the page only what changed, which it finds by comparing memos, so
// the whole list is written as text only where it is sent whole. text()
// writes it for callers that send text.
struct Reply {
  bool ok = false;
  std::string json;
  // What the store did beyond the command (StoreNotice), for the status
  // line in place of the command's own text; empty for none.
  std::string notice;
  std::optional<SharedMemoList> list = std::nullopt;

  static Reply resolve(std::string json_text) { return {true, std::move(json_text), {}, std::nullopt}; }
  static Reply resolve(SharedMemoList memos) { return {true, {}, {}, std::move(memos)}; }
  // Rejects with `text` encoded as a JSON string.
  static Reply reject(std::string_view text);

  // The value as JSON text: `json`, or the list in the reply form. Empty
  // only for a reply that carries neither, which counts as null.
  std::string text() const;
};

using ReplyFn = std::function<void(Reply)>;

// "Command NAME not found": the rejection of a name nobody answers to.
std::string command_not_found_text(std::string_view name);

// Names of every command in the table, in table order.
const std::vector<std::string_view>& command_names();

// Runs one request. A memo command's reply carries the stored list as a
// value (Reply::list) with no text. Memo commands run synchronously on the
// calling thread and call `done` before returning; callers must deliver them one at a time.
// manual_check_update is handed to `app.tasks` and calls `done` later from
// that task (never, when the update restarts the application). Unknown names
// are rejected with "Command NAME not found". `args` must be a JSON object;
// members a command does not read are ignored. An argument that is missing
// or of the wrong shape rejects the call before anything changes.
void dispatch(const AppHandle& app, MemoState& state, std::string_view name,
              const nlohmann::json& args, const ReplyFn& done);

// dispatch for callers that hold the request as text (a bridge message or
// an HTTP body); its replies hold their value as text (`json`) alone, lists
// included. An empty body counts as {}. A body that is not a JSON
// object, or is larger or deeper than any request (wendle/request_json.h),
// is rejected with an argument error.
void dispatch_text(const AppHandle& app, MemoState& state, std::string_view name,
                   std::string_view args_json, const ReplyFn& done);

// The memo commands, callable directly. Each follows the store cycle and
// returns the stored list (shared with the cache) or the failure.
struct SaveMemoPayload {
  std::optional<std::string> id;
  std::string title;
  std::string content;
  std::string color;
};

enum class MoveDirection { Up, Down };

MemoResult<SharedMemoList> save_memo(const AppHandle& app, MemoState& state, const SaveMemoPayload& payload);
MemoResult<SharedMemoList> copy_memo_to_clipboard(const AppHandle& app, MemoState& state, const std::string& id);
MemoResult<SharedMemoList> toggle_pin(const AppHandle& app, MemoState& state, const std::string& id);
MemoResult<SharedMemoList> delete_memos(const AppHandle& app, MemoState& state, const std::vector<std::string>& ids);
// Puts deleted memos back exactly as they were (every field, both
// timestamps) at their places: each memo's sort_order is its place in its
// block (pinned or not), and the memos around it move down to make room, so
// restoring what a delete removed gives back the list from before the delete.
// An id that is already in the list, or given twice, fails with MemoExists
// and nothing is written; an empty list fails with NothingSelected. The
// colour is normalised as on every read.
MemoResult<SharedMemoList> restore_memos(const AppHandle& app, MemoState& state, const MemoList& memos);
MemoResult<SharedMemoList> reorder_memos(const AppHandle& app, MemoState& state, const std::vector<std::string>& order_ids);
MemoResult<SharedMemoList> bulk_move_memos(const AppHandle& app, MemoState& state,
                                           const std::vector<std::string>& ids, MoveDirection direction);
// Checks that `order_ids` is a permutation of the non-pinned ids and applies it.
MemoResult<MemoList> reorder_non_pinned_memos(const MemoList& memos, const std::vector<std::string>& order_ids);

}  // namespace wendle
