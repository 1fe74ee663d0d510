// The update manifest reader: any JSON reply of a server gives a manifest
// or a reason, and version ordering stays a total order.
#include <cstdint>
#include <cstdlib>

#include "updates/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace up = wendle::updates;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return 0;
  auto manifest = up::read_manifest(doc);
  if (!manifest) {
    if (manifest.error().empty()) std::abort();
    return 0;
  }
  (void)up::select_package(*manifest, {"linux-x86_64-dir", "linux-x86_64"});
  (void)up::select_package(*manifest, {});
  const auto& v = manifest->version;
  if (up::compare_versions(v, v) != std::strong_ordering::equal) std::abort();
  if (auto one = up::parse_semver("1.0.0"); one) {
    const auto ab = up::compare_versions(v, *one);
    const auto ba = up::compare_versions(*one, v);
    if ((ab < 0) != (ba > 0)) std::abort();
  }
  return 0;
}
