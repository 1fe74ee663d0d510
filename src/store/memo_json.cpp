// The memo record's JSON form, read and written by hand: both are on the
// path of every command, and the written form is fixed byte for byte.
#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "store/timestamp_text.h"
#include "wendle/memo.h"

namespace wendle {

std::string default_memo_color() { return std::string(kMemoColors[0]); }

std::string normalize_color(std::string_view color) {
  for (std::string_view id : kMemoColors) {
    if (color == id) return std::string(id);
  }
  return default_memo_color();
}

namespace {

enum Field : int { kId, kTitle, kContent, kColor, kCompleted, kUseCount, kPinned, kSortOrder, kCreatedAt, kUpdatedAt, kFieldCount };

constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "id", "title", "content", "color", "completed", "use_count", "pinned", "sort_order", "created_at", "updated_at"};

constexpr std::array<const char*, kFieldCount> kExpected = {
    "a string", "a string", "a string", "a string", "a boolean", "u64", "a boolean", "i64", "an RFC 3339 string", "an RFC 3339 string"};

// True when any byte of `w` is below 0x20, a quote or a backslash: the
// bytes JSON requires escaped, and the bytes that end a plain run inside a
// string. Checks eight bytes per step, because the contents dominate the
// bytes of every read and write.
inline bool needs_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
  return (control | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) != 0;
}

// The position of the first byte at or after `i` that JSON requires
// escaped, or the end of `s`: the end of a plain run inside a string.
std::size_t plain_run_end(std::string_view s, std::size_t i) {
  while (s.size() - i >= 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (needs_escape(w)) break;
    i += 8;
  }
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    ++i;
  }
  return i;
}

// A strict JSON reader for exactly the storage file's shape: an array of
// memo objects. Written by hand because decoding dominates load time on
// large boards; it enforces the record's rules (repeated keys, explicit
// nulls, integer shapes) while it scans, and never recurses, so nesting in
// ignored members cannot exhaust the stack. Input must be valid UTF-8.
class MemoArrayReader {
 public:
  MemoArrayReader(std::string_view text, MemoList& out) : s_(text), out_(out) {}

  bool read() {
    skip_ws();
    if (!peek_is('[')) return type_error("expected a sequence");
    ++pos_;
    skip_ws();
    if (peek_is(']')) {
      ++pos_;
    } else {
      for (;;) {
        if (!read_memo()) return false;
        skip_ws();
        if (peek_is(',')) {
          ++pos_;
          skip_ws();
          continue;
        }
        if (peek_is(']')) {
          ++pos_;
          break;
        }
        return syntax("expected `,` or `]`");
      }
    }
    skip_ws();
    if (pos_ != s_.size()) return syntax("trailing characters");
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool read_memo() {
    if (!peek_is('{')) return type_error("expected struct Memo");
    ++pos_;
    Memo memo;
    memo.color = default_memo_color();
    std::bitset<kFieldCount> seen;
    skip_ws();
    if (peek_is('}')) {
      ++pos_;
    } else {
      for (;;) {
        if (!peek_is('"')) return syntax("key must be a string");
        std::string key;
        if (!read_string(key)) return false;
        skip_ws();
        if (!peek_is(':')) return syntax("expected `:`");
        ++pos_;
        skip_ws();
        const int f = field_index(key);
        if (f < 0) {
          if (!skip_value()) return false;  // unknown keys are ignored
        } else {
          if (seen[f]) return fail("duplicate field `" + key + "`");
          seen[f] = true;
          if (!read_field(static_cast<Field>(f), memo)) return false;
        }
        skip_ws();
        if (peek_is(',')) {
          ++pos_;
          skip_ws();
          continue;
        }
        if (peek_is('}')) {
          ++pos_;
          break;
        }
        return syntax("expected `,` or `}`");
      }
    }
    static constexpr Field kRequired[] = {kId, kContent, kCompleted, kUseCount, kCreatedAt, kUpdatedAt};
    for (Field f : kRequired) {
      if (!seen[f]) return fail("missing field `" + std::string(kFieldNames[f]) + "`");
    }
    out_.push_back(std::move(memo));
    return true;
  }

  static int field_index(std::string_view key) {
    for (int f = 0; f < kFieldCount; ++f) {
      if (key == kFieldNames[f]) return f;
    }
    return -1;
  }

  bool read_field(Field f, Memo& memo) {
    switch (f) {
      case kId: return read_string_field(f, memo.id);
      case kTitle: return read_string_field(f, memo.title);
      case kContent: return read_string_field(f, memo.content);
      case kColor: return read_string_field(f, memo.color);
      case kCompleted: return read_bool_field(f, memo.completed);
      case kPinned: return read_bool_field(f, memo.pinned);
      case kUseCount:
      case kSortOrder: return read_int_field(f, memo);
      case kCreatedAt:
      case kUpdatedAt: {
        std::string text;
        if (!read_string_field(f, text)) return false;
        auto t = parse_timestamp(text);
        if (!t) return fail(t.error());
        (f == kCreatedAt ? memo.created_at : memo.updated_at) = *t;
        return true;
      }
      default: return false;
    }
  }

  bool read_string_field(Field f, std::string& out) {
    if (!peek_is('"')) return wrong_type(f);
    return read_string(out);
  }

  bool read_bool_field(Field f, bool& out) {
    if (literal("true")) {
      out = true;
      return true;
    }
    if (literal("false")) {
      out = false;
      return true;
    }
    return wrong_type(f);
  }

  bool read_int_field(Field f, Memo& memo) {
    const std::size_t start = pos_;
    if (!peek_is('-') && !peek_digit()) return wrong_type(f);
    bool is_float = false;
    if (!scan_number(is_float)) return false;
    const std::string_view text = s_.substr(start, pos_ - start);
    if (is_float) return fail_at(start, "invalid type: floating point `" + std::string(text) + "`, expected " + kExpected[f]);
    if (f == kUseCount) {
      if (text.front() == '-') {
        return fail_at(start, "invalid value: integer `" + std::string(text) + "`, expected u64");
      }
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), memo.use_count);
      if (ec != std::errc() || end != text.data() + text.size()) return fail_at(start, "number out of range");
      return true;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), memo.sort_order);
    if (ec != std::errc() || end != text.data() + text.size()) {
      return fail_at(start, "invalid value: integer `" + std::string(text) + "`, expected i64");
    }
    return true;
  }

  // The found value's description for a type error, without consuming it.
  std::string describe_here() {
    if (pos_ >= s_.size()) return "end of input";
    switch (s_[pos_]) {
      case '"': return "string";
      case '{': return "map";
      case '[': return "sequence";
      case 't': return "boolean `true`";
      case 'f': return "boolean `false`";
      case 'n': return "null";
      default: return "number";
    }
  }

  bool wrong_type(Field f) {
    if (pos_ < s_.size() && std::string_view("\"{[tfn-0123456789").find(s_[pos_]) == std::string_view::npos) {
      return syntax("expected value");
    }
    return fail("invalid type: " + describe_here() + ", expected " + kExpected[f] + " for field `" +
                std::string(kFieldNames[f]) + "`");
  }

  bool type_error(const char* expected) {
    if (pos_ >= s_.size()) return syntax("EOF while parsing a value");
    return fail("invalid type: " + describe_here() + ", " + expected);
  }

  // Strings: the fast path copies runs without escapes in one go.
  bool read_string(std::string& out) {
    ++pos_;  // opening quote
    out.clear();
    for (;;) {
      const std::size_t run = plain_run_end(s_, pos_);
      out.append(s_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= s_.size()) return syntax("EOF while parsing a string");
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return syntax("control character (\\u0000-\\u001F) found while parsing a string");
      if (!read_escape(out)) return false;
    }
  }

  bool read_escape(std::string& out) {
    if (++pos_ >= s_.size()) return syntax("EOF while parsing a string");
    const char c = s_[pos_++];
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return syntax("invalid escape");
    }
    char32_t cp = 0;
    if (!read_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return syntax("lone trailing surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      char32_t low = 0;
      if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
        return syntax("lone leading surrogate in hex escape");
      }
      pos_ += 2;
      if (!read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return syntax("lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool read_hex4(char32_t& cp) {
    if (pos_ + 4 > s_.size()) return syntax("EOF while parsing a string");
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[pos_++];
      int v;
      if (h >= '0' && h <= '9') v = h - '0';
      else if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
      else return syntax("invalid escape");
      cp = (cp << 4) | static_cast<char32_t>(v);
    }
    return true;
  }

  static void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // JSON number grammar; reports whether a fraction or exponent was present.
  bool scan_number(bool& is_float) {
    if (peek_is('-')) ++pos_;
    if (peek_is('0')) {
      ++pos_;
    } else if (peek_digit()) {
      while (peek_digit()) ++pos_;
    } else {
      return syntax("invalid number");
    }
    if (peek_is('.')) {
      is_float = true;
      ++pos_;
      if (!peek_digit()) return syntax("invalid number");
      while (peek_digit()) ++pos_;
    }
    if (peek_is('e') || peek_is('E')) {
      is_float = true;
      ++pos_;
      if (peek_is('+') || peek_is('-')) ++pos_;
      if (!peek_digit()) return syntax("invalid number");
      while (peek_digit()) ++pos_;
    }
    return true;
  }

  // Skips one value of any shape with an explicit stack of open brackets.
  bool skip_value() {
    std::string open;
    std::string scratch;
    for (;;) {
      skip_ws();
      if (pos_ >= s_.size()) return syntax("EOF while parsing a value");
      const char c = s_[pos_];
      if (c == '{' || c == '[') {
        open.push_back(c);
        ++pos_;
        skip_ws();
        if (peek_is(c == '{' ? '}' : ']')) {
          ++pos_;
          open.pop_back();
        } else if (c == '{') {
          if (!skip_key()) return false;
          continue;
        } else {
          continue;
        }
      } else if (c == '"') {
        if (!read_string(scratch)) return false;
      } else if (literal("true") || literal("false") || literal("null")) {
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        bool is_float = false;
        if (!scan_number(is_float)) return false;
      } else {
        return syntax("expected value");
      }
      // After a value: close containers or move to the next member.
      for (;;) {
        if (open.empty()) return true;
        skip_ws();
        const char close = open.back() == '{' ? '}' : ']';
        if (peek_is(close)) {
          ++pos_;
          open.pop_back();
          continue;
        }
        if (!peek_is(',')) return syntax(open.back() == '{' ? "expected `,` or `}`" : "expected `,` or `]`");
        ++pos_;
        if (open.back() == '{') {
          skip_ws();
          if (!skip_key()) return false;
        }
        break;
      }
    }
  }

  bool skip_key() {
    std::string scratch;
    if (!peek_is('"')) return syntax("key must be a string");
    if (!read_string(scratch)) return false;
    skip_ws();
    if (!peek_is(':')) return syntax("expected `:`");
    ++pos_;
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    return true;
  }

  void skip_ws() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }
  bool peek_is(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool peek_digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }

  bool syntax(const char* what) { return fail(std::string(what)); }
  bool fail(std::string message) { return fail_at(pos_, std::move(message)); }
  // Every error names its place, as "at line L column C" (1-based).
  bool fail_at(std::size_t at, std::string message) {
    if (!error_.empty()) return false;
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line, column = 1;
      } else {
        ++column;
      }
    }
    error_ = std::move(message) + " at line " + std::to_string(line) + " column " + std::to_string(column);
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  MemoList& out_;
  std::string error_;
};

// The encoder's output. Room for a whole memo is made before the memo is
// written, so each write is a plain copy with no capacity check: per-byte
// appends to a std::string were a visible share of every store. Writing
// goes on after what the text already holds (a reply envelope's opening).
class Output {
 public:
  Output(std::string text, std::size_t room) : text_(std::move(text)) {
    const std::size_t used = text_.size();
    text_.resize(used + room);
    p_ = text_.data() + used;
  }

  void make_room(std::size_t n) {
    const std::size_t used = this->used();
    if (text_.size() - used >= n) return;
    text_.resize(std::max(text_.size() * 2, used + n));
    p_ = text_.data() + used;
  }
  void put(char c) { *p_++ = c; }
  void put(std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  char* cursor() { return p_; }
  void advance(std::size_t n) { p_ += n; }
  std::size_t used() const { return static_cast<std::size_t>(p_ - text_.data()); }

  std::string take() {
    text_.resize(used());
    return std::move(text_);
  }

 private:
  std::string text_;
  char* p_;
};

// The most one escaped byte can take ("\u00XX").
constexpr std::size_t kMaxEscapedByte = 6;
// A generous bound on everything of a memo that is not one of its four
// strings: keys and indentation, brackets, quotes, booleans, two integers
// and two timestamps.
constexpr std::size_t kMemoFrame = 512;
// The same bound, as tight as it goes, for sizing the whole text up front:
// every byte of the estimate is written once (zero-filled), so the closer
// it is, the less is written twice.
constexpr std::size_t kPrettyFrame = 320;
constexpr std::size_t kCompactFrame = 240;

void put_escaped(Output& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.put('"');
  std::size_t run = 0;  // start of the pending run of bytes that need no escape
  for (;;) {
    const std::size_t i = plain_run_end(s, run);
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    out.put(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.put("\\\""); break;
      case '\\': out.put("\\\\"); break;
      case '\b': out.put("\\b"); break;
      case '\f': out.put("\\f"); break;
      case '\n': out.put("\\n"); break;
      case '\r': out.put("\\r"); break;
      case '\t': out.put("\\t"); break;
      default:
        out.put("\\u00");
        out.put(kHex[c >> 4]);
        out.put(kHex[c & 0xF]);
    }
  }
  out.put(s.substr(run));
  out.put('"');
}

template <typename Int>
void put_int(Output& out, Int v) {
  auto [end, ec] = std::to_chars(out.cursor(), out.cursor() + 24, v);
  (void)ec;
  out.advance(static_cast<std::size_t>(end - out.cursor()));
}

void put_timestamp(Output& out, Timestamp t) {
  out.put('"');
  out.advance(format_timestamp_to(t, out.cursor()));
  out.put('"');
}

std::size_t string_bytes(const Memo& m) { return m.id.size() + m.title.size() + m.content.size() + m.color.size(); }

// One memo's object in either form, with room made for it first.
void put_memo(Output& out, const Memo& m, bool pretty) {
  const std::string_view obj_open = pretty ? "\n  {" : "{";
  const std::string_view obj_close = pretty ? "\n  }" : "}";
  const std::string_view member = pretty ? "\n    \"" : "\"";
  const std::string_view colon = pretty ? "\": " : "\":";
  out.put(obj_open);
  auto key = [&](Field f) {
    if (f != kId) out.put(',');
    out.put(member);
    out.put(kFieldNames[f]);
    out.put(colon);
  };
  key(kId), put_escaped(out, m.id);
  key(kTitle), put_escaped(out, m.title);
  key(kContent), put_escaped(out, m.content);
  key(kColor), put_escaped(out, m.color);
  key(kCompleted), out.put(m.completed ? "true" : "false");
  key(kUseCount), put_int(out, m.use_count);
  key(kPinned), out.put(m.pinned ? "true" : "false");
  key(kSortOrder), put_int(out, m.sort_order);
  key(kCreatedAt), put_timestamp(out, m.created_at);
  key(kUpdatedAt), put_timestamp(out, m.updated_at);
  out.put(obj_close);
}

std::size_t worst_case(const Memo& m) { return kMemoFrame + kMaxEscapedByte * string_bytes(m); }

// One writer for both forms: `pretty` adds the storage file's line breaks
// and indentation, nothing else differs. Writes the memos that `which`
// picks (all when null), in its order, after `prefix`.
std::string encode(std::string prefix, const MemoList& memos, const std::vector<std::size_t>* which, bool pretty,
                   std::vector<std::uint32_t>* sizes) {
  const std::size_t count = which ? which->size() : memos.size();
  auto memo_at = [&](std::size_t k) -> const Memo& { return memos[which ? (*which)[k] : k]; };
  if (sizes) sizes->resize(count);
  if (count == 0) return std::move(prefix) + "[]";
  // Sized so that, unless strings need escapes, the buffer never grows: the
  // memos' bytes plus a frame each, and room for the largest memo's
  // worst case on top.
  std::size_t size = 16;
  std::size_t largest = 0;
  const std::size_t frame = pretty ? kPrettyFrame : kCompactFrame;
  for (std::size_t k = 0; k < count; ++k) {
    size += string_bytes(memo_at(k)) + frame;
    largest = std::max(largest, string_bytes(memo_at(k)));
  }
  Output out(std::move(prefix), size + kMemoFrame + kMaxEscapedByte * largest);
  out.put('[');
  for (std::size_t k = 0; k < count; ++k) {
    const Memo& m = memo_at(k);
    out.make_room(worst_case(m));
    if (k) out.put(',');
    const std::size_t start = out.used();
    put_memo(out, m, pretty);
    if (sizes) (*sizes)[k] = static_cast<std::uint32_t>(out.used() - start);
  }
  out.make_room(2);
  out.put(pretty ? "\n]" : "]");
  return out.take();
}

}  // namespace

tl::expected<MemoList, std::string> decode_memo_array(std::string_view text) {
  MemoList memos;
  MemoArrayReader reader(text, memos);
  if (!reader.read()) return tl::unexpected(reader.error());
  return memos;
}

std::string encode_memos_pretty(const MemoList& memos) { return encode({}, memos, nullptr, true, nullptr); }

PrettyMemoPieces::PrettyMemoPieces(const MemoList& memos, std::size_t piece_bytes)
    : memos_(memos), piece_bytes_(std::max<std::size_t>(piece_bytes, 1)) {}

std::string_view PrettyMemoPieces::next() {
  if (done_) return {};
  if (memos_.empty()) {
    done_ = true;
    return "[]";
  }
  piece_.clear();  // keeps its buffer: every piece reuses it
  Output out(std::move(piece_), piece_bytes_ + kMemoFrame);
  if (next_ == 0) out.put('[');
  // At least one memo a piece, however large; then memos while they fit.
  do {
    const Memo& m = memos_[next_];
    out.make_room(worst_case(m) + 1);
    if (next_) out.put(',');
    put_memo(out, m, true);
    ++next_;
  } while (next_ < memos_.size() && out.used() < piece_bytes_);
  if (next_ == memos_.size()) {
    out.make_room(2);
    out.put("\n]");
    done_ = true;
  }
  piece_ = out.take();
  return piece_;
}
std::string encode_memos_compact(const MemoList& memos) { return encode({}, memos, nullptr, false, nullptr); }

std::string append_memos_compact(std::string text, const MemoList& memos, const std::vector<std::size_t>* which,
                                 std::vector<std::uint32_t>* sizes) {
  return encode(std::move(text), memos, which, false, sizes);
}

void append_json_string(std::string& text, std::string_view s) {
  if (plain_run_end(s, 0) == s.size()) {
    // The usual id: nothing to escape, so no worst case to make room for.
    text += '"';
    text += s;
    text += '"';
    return;
  }
  Output out(std::move(text), 2 + kMaxEscapedByte * s.size());
  put_escaped(out, s);
  text = out.take();
}

}  // namespace wendle
