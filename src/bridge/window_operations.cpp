/*
 * Checks the JSON arguments of two window operations and returns either the typed value or a
 * message with the reason, without touching a window or keeping state.
 */
#include "bridge/window_operations.h"

#include <cmath>

namespace wendle::platform {

tl::expected<PhysicalSize, std::string> read_physical_size(const nlohmann::json& args) {
  if (!args.is_object()) return tl::unexpected(std::string("window size must be an object with width and height"));
  PhysicalSize size;
  for (auto [key, out] : {std::pair{"width", &size.width}, std::pair{"height", &size.height}}) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) {
      return tl::unexpected(std::string("window size needs a numeric ") + key);
    }
    // Rounding comes first, so 0.5 passes as 1 while 0.4 becomes 0 and is refused. The range check
    // must precede the cast, since converting a double that int cannot hold is undefined.
    double value = std::round(it->get<double>());
    if (!std::isfinite(value) || value < 1 || value > 32767) {
      return tl::unexpected(std::string("window ") + key + " out of range");
    }
    *out = static_cast<int>(value);
  }
  return size;
}

tl::expected<bool, std::string> read_route_typing(const nlohmann::json& args) {
  const auto it = args.is_object() ? args.find("on") : args.end();
  if (!args.is_object() || it == args.end() || !it->is_boolean()) {
    return tl::unexpected(std::string("route_typing needs \"on\": true or false"));
  }
  return it->get<bool>();
}

}  // namespace wendle::platform
