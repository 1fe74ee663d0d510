// The memo record, its JSON form, and the colour rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "wendle/app.h"

namespace wendle {

// One memo. Field order is the key order of the JSON object.
struct Memo {
  std::string id;
  std::string title;
  std::string content;
  std::string color;
  bool completed = false;
  std::uint64_t use_count = 0;
  bool pinned = false;
  std::int64_t sort_order = 0;
  Timestamp created_at{};
  Timestamp updated_at{};

  bool operator==(const Memo&) const = default;
};

using MemoList = std::vector<Memo>;

// The ten colour ids in palette order; the first is the default.
inline constexpr std::string_view kMemoColors[] = {
    "amber", "gold", "sky", "emerald", "violet", "rose", "orange", "lime", "slate", "ink"};

// Returns `color` when it is exactly one of the ten ids, else "amber".
std::string normalize_color(std::string_view color);
std::string default_memo_color();

// Decodes a JSON array of memo objects. Strict: a repeated key, a null, a
// fraction or exponent in an integer, a negative use_count, an integer that
// does not fit, a missing required key or trailing text all fail with the
// reader's error text. Unknown keys are ignored. Missing title/color/pinned/
// sort_order take their defaults; no repair is done here.
tl::expected<MemoList, std::string> decode_memo_array(std::string_view json);

// The storage file's pretty form: "[" alone on the first line, objects
// indented by two spaces, members by four, no line break after "]"; an
// empty list is "[]". UTF-8 is written unescaped.
std::string encode_memos_pretty(const MemoList& memos);
// The same text a piece at a time, so that a writer need not hold all of
// it: each next() gives the following piece (about `piece_bytes`, and at
// least one memo), then an empty view. The pieces joined are
// encode_memos_pretty(memos); each stays valid until the next call, and
// `memos` must outlive the pieces.
class PrettyMemoPieces {
 public:
  explicit PrettyMemoPieces(const MemoList& memos, std::size_t piece_bytes = 256 * 1024);
  std::string_view next();

 private:
  const MemoList& memos_;
  std::size_t piece_bytes_;
  std::size_t next_ = 0;
  bool done_ = false;
  std::string piece_;
};
// The reply form: the same objects, no whitespace.
std::string encode_memos_compact(const MemoList& memos);
// The reply form written after `text` (such as a reply envelope's opening),
// which it returns with the array appended: of the memos that `which`
// picks out of `memos` by position and in its order, or of all of them
// when it is null. `sizes`, when given, gets each object's length in bytes.
std::string append_memos_compact(std::string text, const MemoList& memos, const std::vector<std::size_t>* which,
                                 std::vector<std::uint32_t>* sizes);
// Appends `s` as a JSON string, escaped as the memo form escapes strings.
void append_json_string(std::string& text, std::string_view s);

// RFC 3339 in UTC with "Z"; the fraction uses the fewest of 3, 6 or 9
// digits that hold the value exactly, and is left out when zero.
std::string format_timestamp(Timestamp t);
// Reads RFC 3339 date-time text with "Z" or a numeric offset.
tl::expected<Timestamp, std::string> parse_timestamp(std::string_view text);

// Unicode-aware helpers shared by the store and the commands.
// Removes Unicode white space (U+3000 included) from both ends.
std::string trim_unicode(std::string_view text);
// The first `max_chars` Unicode scalar values of valid UTF-8 text.
std::string utf8_prefix(std::string_view text, std::size_t max_chars);
bool is_valid_utf8(std::string_view text);

}  // namespace wendle
