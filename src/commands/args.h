// Readers for command arguments. Each failure carries the reason text the
// page would see after "invalid args `KEY` for command `NAME`: ".
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "wendle/commands.h"

namespace wendle::args {

using Json = nlohmann::json;
template <typename T>
using Read = tl::expected<T, std::string>;

// How a JSON value is named in a type error: "integer `5`", "sequence", ...
std::string describe(const Json& value);

Read<std::string> read_string(const Json& value);
Read<std::vector<std::string>> read_string_list(const Json& value);
Read<SaveMemoPayload> read_payload(const Json& value);
Read<MoveDirection> read_direction(const Json& value);
// Memo objects in their JSON form, as the storage file holds them: the same
// required keys and defaults; unknown members are ignored.
Read<MemoList> read_memo_list(const Json& value);

}  // namespace wendle::args
