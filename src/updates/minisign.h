// minisign signatures: reading keys and signatures from their text forms
// and checking a buffer against them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace wendle::updates {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signed message is BLAKE2b-512 of the data
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The standard text forms: an "untrusted comment: " line, then the base64
// line; a signature adds a "trusted comment: " line and the base64 line of
// the global signature.
tl::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text);
tl::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view text);

// Checks the key ids, the signature over `data` and the global signature
// over the signature and the trusted comment.
tl::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                                                std::string_view data);

// Strict standard base64 (padding required); the description of the first
// fault otherwise.
tl::expected<std::string, std::string> decode_base64(std::string_view text);

// The whole package check as the updater makes it: `pubkey_base64` and
// `signature_base64` are base64 of the key and signature texts.
tl::expected<void, std::string> verify_package_signature(std::string_view data, std::string_view pubkey_base64,
                                                         std::string_view signature_base64);

}  // namespace wendle::updates
