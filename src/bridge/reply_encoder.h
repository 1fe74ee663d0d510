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
// the change would not be smaller. Replies leave in the order they are
// encoded, and the page applies them in that order, so the page holds the
// base of every change it receives; if it ever does not, it asks for the
// last list whole (`resend`).
//
// Of the list sent before, only each memo's id and a 128-bit digest of its
// text are kept (about 100 bytes a memo instead of its text): a memo whose
// digest is unchanged is taken as unchanged. The digest is not a keyed or
// cryptographic one; two texts that differ but share it would leave the
// page showing the older memo until the next whole list.
//
// Not thread-safe: encode on the thread that delivers the replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wendle/commands.h"

namespace wendle::platform {

// One element of a memo list as it stands in the list's JSON text.
struct ListItem {
  std::string_view id;    // the id's JSON string token, quotes included
  std::string_view text;  // the whole object
};

// Splits `json_text` into its items when it is a memo list (above);
// nullopt for any other value, for invalid JSON and for duplicate ids.
std::optional<std::vector<ListItem>> split_memo_list(std::string_view json_text);

// The envelope of `reply` as a plain value, never as a list.
std::string value_envelope(const Reply& reply);

class ReplyEncoder {
 public:
  // The envelope for `reply` to a request from page session `session`.
  // An empty session (a page that keeps no list) always gets whole values.
  std::string encode(std::string_view session, Reply reply);

  // The list for a page of `session` that lacks the base of a change:
  // `current` is the memo list as the store holds it now, which is the
  // last list sent (every list reply is the store's list). It goes whole,
  // under a number of its own, and is the base of the next change. Null
  // when that session was sent no list or `current` is not a list.
  std::string resend(std::string_view session, const Reply& current);

  struct Digest {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    bool operator==(const Digest&) const = default;
  };
  static Digest digest(std::string_view text);

 private:
  std::string encode_value(std::string_view session, Reply reply);

  struct Kept {
    std::size_t id_at;  // the id's JSON string token, in ids_
    std::size_t id_size;
    Digest text;
  };
  void keep(std::string_view session, const std::vector<ListItem>& items, const std::vector<Digest>& digests);
  std::string_view kept_id(std::size_t i) const;

  std::string session_;
  std::uint64_t seq_ = 0;
  std::string ids_;          // the last list's ids, one after another
  std::vector<Kept> items_;  // the last list sent, in order
  // id -> position in items_; empty until a change of order needs it
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace wendle::platform
