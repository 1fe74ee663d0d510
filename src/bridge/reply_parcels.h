// Large answers to the page's messages, handed over as responses of the
// page's own scheme. A message's answer has to become a script string in
// the program (UTF-8 to UTF-16, on the main thread, and a copy the engine
// keeps for seconds), while a response body is bytes the web process reads
// and decodes itself. So an answer over a size goes into this table, the
// message is answered with a small envelope naming it, and the page fetches
// it from app://main/reply/TOKEN.
//
// A parcel is served once, only to the view it was made for, and only for
// a while: the token is 128 random bits, taken out of the table by the
// request that gets it, and dropped when it gets too old or when its view
// loads another document.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wendle::platform {

inline constexpr std::string_view kParcelPathPrefix = "/reply/";

// The token of a parcel's URI (app://main/reply/ and 32 lower-case hex
// digits, nothing after them), or nullopt for any other URI.
std::optional<std::string_view> parcel_token_of(std::string_view uri);

// The envelope that answers a message in place of `path`'s body:
// {"parcel":"PATH"}. The page recognises it by this exact beginning.
std::string parcel_envelope(std::string_view path);
inline constexpr std::string_view kParcelEnvelopeStart = "{\"parcel\":";

class ParcelTable {
 public:
  using Clock = std::chrono::steady_clock;
  using Token = std::array<std::uint64_t, 2>;
  using TokenSource = std::function<Token()>;

  // `tokens` draws from the system's random source unless a test gives
  // its own.
  explicit ParcelTable(Clock::duration lifetime, TokenSource tokens = {});

  // Keeps `body` for `owner` until `now + lifetime`; returns the path the
  // page fetches it from.
  std::string put(std::string body, const void* owner, Clock::time_point now);
  // The body of the parcel `uri` names, taken out of the table; nullopt
  // when no parcel of `owner`'s has that token (unknown, taken, too old, or
  // another view's, which stays for its own view).
  std::optional<std::string> take(std::string_view uri, const void* owner, Clock::time_point now);
  // The view loads another document: what was made for the old one goes.
  void drop_owner(const void* owner);
  void drop_expired(Clock::time_point now);
  std::size_t size() const { return parcels_.size(); }

 private:
  struct Parcel {
    std::string body;
    const void* owner;
    Clock::time_point expires;
  };

  Clock::duration lifetime_;
  TokenSource tokens_;
  std::unordered_map<std::string, Parcel> parcels_;
};

}  // namespace wendle::platform
