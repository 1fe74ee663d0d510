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

Read<MoveDirection> read_direction(const Json& value) {
  if (!value.is_string()) return type_error(value, "enum MoveDirection");
  const auto& s = value.get_ref<const std::string&>();
  if (s == "up") return MoveDirection::Up;
  if (s == "down") return MoveDirection::Down;
  return tl::unexpected("unknown variant `" + s + "`, expected `up` or `down`");
}

}  // namespace wendle::args
