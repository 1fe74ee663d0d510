// How a reply travels when the web view answers each posted message
// itself (WebKitGTK's script message with reply, WKWebView's reply
// handler): as one text of UTF-8 JSON, an envelope that the page parses
// once. No script is evaluated for a reply.
//
//   {"ok":false,"value":V}      the call is rejected with V
//   {"ok":true,"value":V}       resolved with V, a value that is not a list
//   {"ok":true,"seq":S,"list":[...]}
//                               resolved with a whole memo list, number S
//   {"ok":true,"seq":S,"base":B,"changed":[...],"order":[...]}
//                               resolved with list S, told as the change
//                               from list B: the memos that differ from
//                               B's (new ones included) and, only when the
//                               ids or their order changed, every id in
//                               order. A memo that is not in "order" was
//                               removed.
//
// A reply that carries a store notice has it as one more member of its
// envelope, "notice": the text the page shows in place of its own.
//
// A memo list is a JSON array of objects that each carry a distinct string
// "id"; any other value goes whole. Lists are numbered per page session
// (a token the page makes once per document): the first list of a session
// goes whole, later ones as changes from the list sent before them, unless
// the change would not be smaller than the whole list. Replies leave in the
// order they are encoded, and the page applies them in that order, so the
// page holds the base of every change it receives; if it ever does not, it
// asks for the last list whole (`resend`).
//
// A memo command's reply carries its list as a value (Reply::list), and
// the change is found from the values: a memo is unchanged when it equals
// the memo of the same id in the list sent before, field by field. The
// encoder keeps that list itself, shared (the store's cache holds the same
// list once it has been sent, so keeping it costs no memory), and the
// length of each memo's object, so that it can tell what the whole list
// would cost without writing it. Only what is sent is written as JSON, and
// a change is written once. A reply that holds its list as text alone (as
// dispatch_text makes them) is read as JSON first and compared as JSON
// values; a change between a list of one kind and a list of the other goes
// whole.
//
// Not thread-safe: encode on the thread that delivers the replies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendle/commands.h"

namespace wendle::platform {

// The envelope of `reply` as a plain value, never as a list.
std::string value_envelope(const Reply& reply);

class ReplyEncoder {
 public:
  // The envelope for `reply` to a request from page session `session`.
  // An empty session (a page that keeps no list) always gets whole values.
  std::string encode(std::string_view session, Reply reply);

  // The last list sent to `session`, whole, under a number of its own; it
  // is the base of the next change. For a page that lacks the base of a
  // change. Null when that session was sent no list.
  std::string resend(std::string_view session);
  // The same with `current` in place of the last list sent (the store's
  // list as it is now). Null when that session was sent no list or
  // `current` is not a list.
  std::string resend(std::string_view session, const Reply& current);

  // The list that the last encode or resend stopped keeping, handed out
  // once (null when there is none). The store's cache has let go of it by
  // then, so dropping it frees every memo it holds: milliseconds at ten
  // thousand memos, which the bridge spends after the reply has gone
  // rather than before. Whatever is not taken goes at the next encode.
  std::shared_ptr<const void> take_replaced();

  // A list as the encoder compares and writes it: memos, or JSON values.
  class MemoItems;
  class JsonItems;

 private:
  std::string encode_value(std::string_view session, const Reply& reply);
  template <typename Items>
  std::string encode_list(std::string_view session, std::shared_ptr<const Items> list, const Reply& reply);
  template <typename Items>
  std::string send_whole(std::string_view session, std::shared_ptr<const Items> list);
  template <typename Items>
  void keep(std::string_view session, std::shared_ptr<const Items> list, std::vector<std::uint32_t> sizes);

  std::string session_;
  std::uint64_t seq_ = 0;
  // The last list sent, in order, and each memo's length in its JSON form.
  std::variant<std::monostate, std::shared_ptr<const MemoItems>, std::shared_ptr<const JsonItems>> sent_;
  std::vector<std::uint32_t> sizes_;
  std::shared_ptr<const void> replaced_;
};

}  // namespace wendle::platform
