#include "bridge/reply_parcels.h"

#include <random>

#include "bridge/page_scheme.h"

namespace wendle::platform {
namespace {

constexpr std::size_t kTokenDigits = 32;

ParcelTable::Token system_random_token() {
  // libstdc++ and libc++ read the system's random source (getrandom,
  // arc4random) here, not a seeded generator.
  static std::random_device source;
  ParcelTable::Token token{};
  for (auto& word : token) word = (std::uint64_t{source()} << 32) | source();
  return token;
}

std::string hex_of(const ParcelTable::Token& token) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kTokenDigits);
  for (std::uint64_t word : token) {
    for (int shift = 60; shift >= 0; shift -= 4) text.push_back(kDigits[(word >> shift) & 0xf]);
  }
  return text;
}

}  // namespace

std::optional<std::string_view> parcel_token_of(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return std::nullopt;
  uri.remove_prefix(kPageOrigin.size());
  if (!uri.starts_with(kParcelPathPrefix)) return std::nullopt;
  uri.remove_prefix(kParcelPathPrefix.size());
  if (uri.size() != kTokenDigits) return std::nullopt;
  for (char c : uri) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return uri;
}

std::string parcel_envelope(std::string_view path) {
  // The path is ours: only "/reply/" and hex digits, nothing to escape.
  std::string envelope(kParcelEnvelopeStart);
  envelope += '"';
  envelope += path;
  envelope += "\"}";
  return envelope;
}

ParcelTable::ParcelTable(Clock::duration lifetime, TokenSource tokens)
    : lifetime_(lifetime), tokens_(tokens ? std::move(tokens) : TokenSource(system_random_token)) {}

std::string ParcelTable::put(std::string body, const void* owner, Clock::time_point now) {
  drop_expired(now);
  std::string token = hex_of(tokens_());
  // A repeated draw of 128 random bits does not happen; should a test's
  // source repeat itself, the older parcel is the one to lose.
  parcels_.insert_or_assign(token, Parcel{std::move(body), owner, now + lifetime_});
  return std::string(kParcelPathPrefix) + token;
}

std::optional<std::string> ParcelTable::take(std::string_view uri, const void* owner, Clock::time_point now) {
  const auto token = parcel_token_of(uri);
  if (!token) return std::nullopt;
  const auto found = parcels_.find(std::string(*token));
  if (found == parcels_.end() || found->second.owner != owner) return std::nullopt;
  if (found->second.expires <= now) {
    parcels_.erase(found);
    return std::nullopt;
  }
  std::string body = std::move(found->second.body);
  parcels_.erase(found);
  return body;
}

void ParcelTable::drop_owner(const void* owner) {
  std::erase_if(parcels_, [owner](const auto& entry) { return entry.second.owner == owner; });
}

void ParcelTable::drop_expired(Clock::time_point now) {
  std::erase_if(parcels_, [now](const auto& entry) { return entry.second.expires <= now; });
}

}  // namespace wendle::platform
