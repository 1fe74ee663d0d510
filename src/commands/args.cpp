#include "args.h"

namespace wendle::args {
namespace {

tl::unexpected<std::string> type_error(const Json& found, const std::string& expected) {
  return tl::unexpected("invalid type: " + describe(found) + ", expected " + expected);
}

Read<std::optional<std::string>> read_optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return type_error(value, "a string");
  return std::optional<std::string>(value.get<std::string>());
}

Read<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return type_error(value, "a boolean");
  return value.get<bool>();
}

Read<std::uint64_t> read_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) return tl::unexpected("invalid value: " + describe(value) + ", expected u64");
  return type_error(value, "u64");
}

Read<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) return tl::unexpected("invalid value: " + describe(value) + ", expected i64");
  return type_error(value, "i64");
}

Read<Timestamp> read_timestamp(const Json& value) {
  if (!value.is_string()) return type_error(value, "an RFC 3339 string");
  auto t = parse_timestamp(value.get_ref<const std::string&>());
  if (!t) return tl::unexpected(t.error());
  return *t;
}

Read<Memo> read_memo(const Json& value) {
  if (!value.is_object()) return type_error(value, "struct Memo");
  Memo memo;
  memo.color = default_memo_color();
  // Field by field in the record's key order; the first failure is the reason.
  auto field = [&](const char* key, bool required, auto read, auto& slot) -> tl::expected<void, std::string> {
    auto it = value.find(key);
    if (it == value.end()) {
      if (required) return tl::unexpected(std::string("missing field `") + key + "`");
      return {};
    }
    auto v = read(*it);
    if (!v) return tl::unexpected(v.error());
    slot = std::move(*v);
    return {};
  };
  tl::expected<void, std::string> steps[] = {
      field("id", true, read_string, memo.id),
      field("title", false, read_string, memo.title),
      field("content", true, read_string, memo.content),
      field("color", false, read_string, memo.color),
      field("completed", true, read_bool, memo.completed),
      field("use_count", true, read_u64, memo.use_count),
      field("pinned", false, read_bool, memo.pinned),
      field("sort_order", false, read_i64, memo.sort_order),
      field("created_at", true, read_timestamp, memo.created_at),
      field("updated_at", true, read_timestamp, memo.updated_at),
  };
  for (auto& step : steps) {
    if (!step) return tl::unexpected(step.error());
  }
  return memo;
}

}  // namespace

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Read<std::string> read_string(const Json& value) {
  if (!value.is_string()) return type_error(value, "a string");
  return value.get<std::string>();
}

Read<std::vector<std::string>> read_string_list(const Json& value) {
  if (!value.is_array()) return type_error(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    auto s = read_string(item);
    if (!s) return tl::unexpected(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

Read<SaveMemoPayload> read_payload(const Json& value) {
  SaveMemoPayload p;
  if (value.is_array()) {
    // The record's positional form: id, title, content, color.
    if (value.size() != 4) {
      return tl::unexpected("invalid length " + std::to_string(value.size()) +
                            ", expected struct SaveMemoPayload with 4 elements");
    }
    auto id = read_optional_string(value[0]);
    if (!id) return tl::unexpected(id.error());
    p.id = std::move(*id);
    std::string* fields[] = {&p.title, &p.content, &p.color};
    for (std::size_t i = 0; i < 3; ++i) {
      auto s = read_string(value[i + 1]);
      if (!s) return tl::unexpected(s.error());
      *fields[i] = std::move(*s);
    }
    return p;
  }
  if (!value.is_object()) return type_error(value, "struct SaveMemoPayload");
  if (auto it = value.find("id"); it != value.end()) {
    auto id = read_optional_string(*it);
    if (!id) return tl::unexpected(id.error());
    p.id = std::move(*id);
  }
  const std::pair<const char*, std::string*> fields[] = {{"title", &p.title}, {"content", &p.content}, {"color", &p.color}};
  for (const auto& [key, slot] : fields) {
    auto it = value.find(key);
    if (it == value.end()) return tl::unexpected(std::string("missing field `") + key + "`");
    auto s = read_string(*it);
    if (!s) return tl::unexpected(s.error());
    *slot = std::move(*s);
  }
  return p;
}

Read<MemoList> read_memo_list(const Json& value) {
  if (!value.is_array()) return type_error(value, "a sequence");
  MemoList out;
  out.reserve(value.size());
  for (const Json& item : value) {
    auto memo = read_memo(item);
    if (!memo) return tl::unexpected(memo.error());
    out.push_back(std::move(*memo));
  }
  return out;
}

Read<MoveDirection> read_direction(const Json& value) {
  if (!value.is_string()) return type_error(value, "enum MoveDirection");
  const auto& s = value.get_ref<const std::string&>();
  if (s == "up") return MoveDirection::Up;
  if (s == "down") return MoveDirection::Down;
  return tl::unexpected("unknown variant `" + s + "`, expected `up` or `down`");
}

}  // namespace wendle::args
