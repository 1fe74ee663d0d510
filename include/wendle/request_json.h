// JSON text that arrives from outside the back end (a bridge message, an
// HTTP body), read within fixed bounds.
//
// A value is refused for its size or its nesting before any of it is built:
// the library's parser does not recurse, but printing, comparing and copying
// a value do, so a deep enough value would overflow the stack long after it
// was accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace wendle {

// A request's text may be at most this long (a board of memos is a few MiB
// at most) ...
inline constexpr std::size_t kMaxRequestBytes = std::size_t{16} << 20;
// ... and nest arrays and objects at most this deep (a request uses four).
inline constexpr std::size_t kMaxRequestDepth = 64;

// Why parse_request_json refused a text.
enum class RequestRefusal { TooLarge, TooDeep, Malformed };

struct RequestJsonError {
  RequestRefusal refusal;
  // What is wrong, in the JSON reader's manner.
  std::string text;
};

// The JSON value of `text`, or why it was refused.
tl::expected<nlohmann::json, RequestJsonError> parse_request_json(std::string_view text);

// The integer "id" member of the object that `text` holds, read without
// building anything and without regard to the bounds above, so that a
// refused request can still be answered. Of a text longer than the bound,
// only the beginning is read. Nothing when there is no such member.
std::optional<std::int64_t> peek_request_id(std::string_view text);

}  // namespace wendle
