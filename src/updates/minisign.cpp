#include "updates/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "wendle/memo.h"

namespace wendle::updates {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Lines without their terminators; a CR before the LF is dropped too.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

tl::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return tl::unexpected(std::string("the cryptography library could not be initialised"));
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    const std::size_t offset = end ? static_cast<std::size_t>(end - text.data()) : 0;
    return tl::unexpected("Invalid base64 input at offset " + std::to_string(offset));
  }
  out.resize(len);
  return out;
}

tl::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return tl::unexpected(std::string("Invalid encoding in minisign data: the public key must be an untrusted comment line followed by the key line"));
  }
  auto raw = decode_base64(lines[1]);
  if (!raw) return tl::unexpected("Invalid encoding in minisign data: " + raw.error());
  if (raw->size() != 42) return tl::unexpected(std::string("Invalid encoding in minisign data: the public key has the wrong length"));
  if (raw->compare(0, 2, "Ed") != 0) return tl::unexpected(std::string("Unsupported algorithm in the minisign public key"));
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

tl::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return tl::unexpected(std::string("Invalid encoding in minisign data: a signature has an untrusted comment line, the signature line, a trusted comment line and the global signature line"));
  }
  auto raw = decode_base64(lines[1]);
  if (!raw) return tl::unexpected("Invalid encoding in minisign data: " + raw.error());
  if (raw->size() != 74) return tl::unexpected(std::string("Invalid encoding in minisign data: the signature has the wrong length"));
  MinisignSignature sig;
  if (raw->compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return tl::unexpected(std::string("Unsupported algorithm in the minisign signature"));
  }
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(lines[3]);
  if (!global) return tl::unexpected("Invalid encoding in minisign data: " + global.error());
  if (global->size() != 64) return tl::unexpected(std::string("Invalid encoding in minisign data: the global signature has the wrong length"));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

tl::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                                                std::string_view data) {
  if (!sodium_ready()) return tl::unexpected(std::string("the cryptography library could not be initialised"));
  if (key.key_id != sig.key_id) {
    return tl::unexpected(std::string("Signature verification failed: the signature was made with a different key (key id mismatch)"));
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  int bad;
  if (sig.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes, data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    bad = crypto_sign_verify_detached(sig.signature.data(), bytes, data.size(), key.key.data());
  }
  if (bad != 0) return tl::unexpected(std::string("Signature verification failed: the data does not match its signature"));

  std::string global_message(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  global_message += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    return tl::unexpected(std::string("Signature verification failed: the trusted comment does not match its global signature"));
  }
  return {};
}

tl::expected<void, std::string> verify_package_signature(std::string_view data, std::string_view pubkey_base64,
                                                         std::string_view signature_base64) {
  auto key_text = decode_base64(pubkey_base64);
  if (!key_text) return tl::unexpected(key_text.error());
  if (!is_valid_utf8(*key_text)) {
    return tl::unexpected(std::string("failed to decode the public key: it must be the base64 contents of the minisign public key file"));
  }
  auto key = read_minisign_public_key(*key_text);
  if (!key) return tl::unexpected(key.error());

  auto sig_text = decode_base64(signature_base64);
  if (!sig_text) return tl::unexpected(sig_text.error());
  if (!is_valid_utf8(*sig_text)) {
    return tl::unexpected(std::string("failed to decode the signature: it must be the base64 contents of the .sig file the packager produced"));
  }
  auto sig = read_minisign_signature(*sig_text);
  if (!sig) return tl::unexpected(sig.error());
  return verify_minisign(*key, *sig, data);
}

}  // namespace wendle::updates
