// The minisign key and signature readers on arbitrary text, and the
// verifier on whatever they accept: a verdict, never a crash. The input is
// split at the first NUL byte into a key text and a signature text.
#include <cstdint>
#include <cstdlib>

#include "updates/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace up = wendle::updates;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find('\0');
  const std::string_view key_text = text.substr(0, split);
  const std::string_view sig_text = split == std::string_view::npos ? text : text.substr(split + 1);
  auto key = up::read_minisign_public_key(key_text);
  auto sig = up::read_minisign_signature(sig_text);
  if (key && sig) {
    auto verdict = up::verify_minisign(*key, *sig, "package bytes");
    if (!verdict && verdict.error().empty()) std::abort();
  }
  (void)up::decode_base64(key_text);
  (void)up::verify_package_signature("package bytes", key_text, sig_text);
  return 0;
}
