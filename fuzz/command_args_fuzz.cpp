// The command table's argument readers on arbitrary JSON: every input is
// read or rejected with a reason, never a crash.
#include <cstdint>
#include <cstdlib>

#include "commands/args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  namespace args = wendle::args;
  auto check = [](const auto& result) {
    if (!result && result.error().empty()) std::abort();  // a rejection always says why
  };
  check(args::read_string(value));
  check(args::read_string_list(value));
  check(args::read_payload(value));
  check(args::read_direction(value));
  (void)args::describe(value);
  if (value.is_object()) {
    for (const char* key : {"id", "ids", "orderIds", "payload", "direction"}) {
      if (auto it = value.find(key); it != value.end()) {
        check(args::read_payload(*it));
        check(args::read_string_list(*it));
      }
    }
  }
  return 0;
}
