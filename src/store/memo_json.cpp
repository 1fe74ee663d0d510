// The memo record's JSON form. Decoding runs as a SAX pass so that strict
// rules (repeated keys, explicit nulls, integer shapes) can be enforced and
// no document tree is built for large files.
#include <array>
#include <bitset>
#include <charconv>
#include <string>

#include <nlohmann/json.hpp>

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

using json = nlohmann::json;

enum Field : int { kId, kTitle, kContent, kColor, kCompleted, kUseCount, kPinned, kSortOrder, kCreatedAt, kUpdatedAt, kFieldCount };

constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "id", "title", "content", "color", "completed", "use_count", "pinned", "sort_order", "created_at", "updated_at"};

constexpr std::array<const char*, kFieldCount> kExpected = {
    "a string", "a string", "a string", "a string", "a boolean", "u64", "a boolean", "i64", "an RFC 3339 string", "an RFC 3339 string"};

class MemoArrayReader : public nlohmann::json_sax<json> {
 public:
  explicit MemoArrayReader(MemoList& out) : out_(out) {}

  const std::string& error() const { return error_; }

  bool null() override { return scalar("null"); }
  bool boolean(bool v) override {
    if (skip_depth_ == 0 && state_ == State::Value && (field_ == kCompleted || field_ == kPinned)) {
      (field_ == kCompleted ? memo_.completed : memo_.pinned) = v;
      return took_value();
    }
    return scalar(v ? "boolean `true`" : "boolean `false`");
  }
  bool number_integer(json::number_integer_t v) override {
    if (skip_depth_ == 0 && state_ == State::Value) {
      if (field_ == kSortOrder) {
        memo_.sort_order = v;
        return took_value();
      }
      if (field_ == kUseCount) return fail("invalid value: integer `" + std::to_string(v) + "`, expected u64");
    }
    return scalar("integer `" + std::to_string(v) + "`");
  }
  bool number_unsigned(json::number_unsigned_t v) override {
    if (skip_depth_ == 0 && state_ == State::Value) {
      if (field_ == kUseCount) {
        memo_.use_count = v;
        return took_value();
      }
      if (field_ == kSortOrder) {
        if (v > static_cast<std::uint64_t>(INT64_MAX)) {
          return fail("invalid value: integer `" + std::to_string(v) + "`, expected i64");
        }
        memo_.sort_order = static_cast<std::int64_t>(v);
        return took_value();
      }
    }
    return scalar("integer `" + std::to_string(v) + "`");
  }
  bool number_float(json::number_float_t, const json::string_t& text) override {
    return scalar("floating point `" + text + "`");
  }
  bool string(json::string_t& v) override {
    if (skip_depth_ == 0 && state_ == State::Value) {
      switch (field_) {
        case kId: memo_.id = std::move(v); return took_value();
        case kTitle: memo_.title = std::move(v); return took_value();
        case kContent: memo_.content = std::move(v); return took_value();
        case kColor: memo_.color = std::move(v); return took_value();
        case kCreatedAt:
        case kUpdatedAt: {
          auto t = parse_timestamp(v);
          if (!t) return fail(t.error());
          (field_ == kCreatedAt ? memo_.created_at : memo_.updated_at) = *t;
          return took_value();
        }
        default: break;
      }
    }
    return scalar("string \"" + v + "\"");
  }
  bool binary(json::binary_t&) override { return fail("unexpected binary value"); }

  bool start_object(std::size_t) override {
    if (skip_depth_ > 0 || state_ == State::SkipValue) return enter_skip();
    if (state_ == State::Element) {
      memo_ = Memo{};
      memo_.color = default_memo_color();
      seen_.reset();
      state_ = State::Key;
      return true;
    }
    return unexpected("map");
  }
  bool end_object() override {
    if (skip_depth_ > 0) return leave_skip();
    static constexpr Field kRequired[] = {kId, kContent, kCompleted, kUseCount, kCreatedAt, kUpdatedAt};
    for (Field f : kRequired) {
      if (!seen_[f]) return fail("missing field `" + std::string(kFieldNames[f]) + "`");
    }
    out_.push_back(std::move(memo_));
    state_ = State::Element;
    return true;
  }
  bool key(json::string_t& k) override {
    if (skip_depth_ > 0) return true;
    for (int f = 0; f < kFieldCount; ++f) {
      if (k == kFieldNames[f]) {
        if (seen_[f]) return fail("duplicate field `" + k + "`");
        seen_[f] = true;
        field_ = static_cast<Field>(f);
        state_ = State::Value;
        return true;
      }
    }
    state_ = State::SkipValue;  // unknown keys are ignored, whatever their value
    return true;
  }
  bool start_array(std::size_t) override {
    if (skip_depth_ > 0 || state_ == State::SkipValue) return enter_skip();
    if (state_ == State::Top) {
      state_ = State::Element;
      return true;
    }
    return unexpected("sequence");
  }
  bool end_array() override {
    if (skip_depth_ > 0) return leave_skip();
    state_ = State::Done;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) error_ = ex.what();
    return false;
  }

 private:
  enum class State { Top, Element, Key, Value, SkipValue, Done };

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool took_value() {
    state_ = State::Key;
    return true;
  }
  bool unexpected(const std::string& found) {
    switch (state_) {
      case State::Top: return fail("invalid type: " + found + ", expected a sequence");
      case State::Element: return fail("invalid type: " + found + ", expected struct Memo");
      case State::Value:
        return fail("invalid type: " + found + ", expected " + kExpected[field_] + " for field `" +
                    std::string(kFieldNames[field_]) + "`");
      default: return fail("invalid type: " + found);
    }
  }
  // A scalar outside any skipped value: either an ignored member's value or
  // something in a place that wants another type.
  bool scalar(const std::string& found) {
    if (skip_depth_ > 0) return true;
    if (state_ == State::SkipValue) {
      state_ = State::Key;
      return true;
    }
    return unexpected(found);
  }
  // Nested containers under an ignored key are walked but not kept.
  bool enter_skip() {
    ++skip_depth_;
    return true;
  }
  bool leave_skip() {
    if (--skip_depth_ == 0) state_ = State::Key;
    return true;
  }

  MemoList& out_;
  Memo memo_;
  std::bitset<kFieldCount> seen_;
  Field field_ = kId;
  State state_ = State::Top;
  int skip_depth_ = 0;
  std::string error_;
};

void append_escaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the pending run of bytes that need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

template <typename Int>
void append_int(std::string& out, Int v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// One encoder for both forms: `pretty` adds the storage file's line breaks
// and indentation, nothing else differs.
std::string encode(const MemoList& memos, bool pretty) {
  if (memos.empty()) return "[]";
  std::string out;
  out.reserve(memos.size() * 512);
  const char* obj_open = pretty ? "\n  {" : "{";
  const char* member = pretty ? "\n    \"" : "\"";
  const char* colon = pretty ? "\": " : "\":";
  out.push_back('[');
  bool first_memo = true;
  for (const Memo& m : memos) {
    if (!first_memo) out.push_back(',');
    first_memo = false;
    out += obj_open;
    auto key = [&](Field f) {
      if (f != kId) out.push_back(',');
      out += member;
      out += kFieldNames[f];
      out += colon;
    };
    key(kId), append_escaped(out, m.id);
    key(kTitle), append_escaped(out, m.title);
    key(kContent), append_escaped(out, m.content);
    key(kColor), append_escaped(out, m.color);
    key(kCompleted), out += m.completed ? "true" : "false";
    key(kUseCount), append_int(out, m.use_count);
    key(kPinned), out += m.pinned ? "true" : "false";
    key(kSortOrder), append_int(out, m.sort_order);
    key(kCreatedAt), append_escaped(out, format_timestamp(m.created_at));
    key(kUpdatedAt), append_escaped(out, format_timestamp(m.updated_at));
    out += pretty ? "\n  }" : "}";
  }
  out += pretty ? "\n]" : "]";
  return out;
}

}  // namespace

tl::expected<MemoList, std::string> decode_memo_array(std::string_view text) {
  MemoList memos;
  MemoArrayReader reader(memos);
  const bool ok = json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    return tl::unexpected(reader.error().empty() ? std::string("invalid JSON") : reader.error());
  }
  return memos;
}

std::string encode_memos_pretty(const MemoList& memos) { return encode(memos, true); }
std::string encode_memos_compact(const MemoList& memos) { return encode(memos, false); }

}  // namespace wendle
