/*
 * Checks a table that parks a text under a token path and hands it back once, to the view that
 * stored it and before a deadline. put returns the path, uri_of adds the origin, and take wants
 * that full URI plus the view's address. The time is passed in as an argument, so expiry is tested
 * without waiting.
 */
#include "bridge/reply_parcels.h"

#include <gtest/gtest.h>

namespace wendle::platform {
namespace {

using namespace std::chrono_literals;
using Clock = ParcelTable::Clock;

// Tokens 1, 2, 3, ... so that tests can name the paths they will get.
ParcelTable::TokenSource counting_tokens() {
  // The counter lives inside the mutable lambda, so a new table starts again at 1. It fills the
  // token's last half, so the first path ends in 31 zeros and a 1.
  return [next = std::uint64_t{0}]() mutable { return ParcelTable::Token{0, ++next}; };
}

std::string uri_of(const std::string& path) { return "app://main" + path; }

// Views are told apart by address only.
const char kView = 'a';
const char kOtherView = 'b';
const Clock::time_point t0{};

TEST(ReplyParcels, TokenIsReadOnlyFromTheExactParcelUri) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  // Apart from the empty URI, a refused row breaks the valid form in one respect, such as 33 or 31
  // digits instead of 32. The double slash row still has 32 characters after the prefix, so it
  // shows that they are checked and not just counted.
  const std::pair<std::string, bool> cases[] = {
      {"app://main/reply/" + token, true},
      {"app://main/reply/" + token + "?x", false},
      {"app://main/reply/" + token + "#x", false},
      {"app://main/reply/" + token + "0", false},
      {"app://main/reply/" + token.substr(1), false},
      {"app://main/reply/0123456789ABCDEF0123456789abcdef", false},
      {"app://main/reply/0123456789abcdeg0123456789abcdef", false},
      {"app://main/reply//" + token.substr(1), false},
      {"app://main/assets/" + token, false},
      {"app://mainx/reply/" + token, false},
      {"app://other/reply/" + token, false},
      {"https://main/reply/" + token, false},
      {"", false},
  };
  for (const auto& [uri, valid] : cases) {
    const auto read = parcel_token_of(uri);
    EXPECT_EQ(read.has_value(), valid) << uri;
    if (valid && read) {
      EXPECT_EQ(*read, token) << uri;
    }
  }
}

TEST(ReplyParcels, EnvelopeNamesThePathAndStartsAsThePageExpects) {
  const std::string envelope = parcel_envelope("/reply/00ff");
  EXPECT_EQ(envelope, R"({"parcel":"/reply/00ff"})");
  EXPECT_TRUE(envelope.starts_with(kParcelEnvelopeStart));
}

TEST(ReplyParcels, SystemTokensAre128BitsAndDiffer) {
  ParcelTable table(10s);
  const std::string first = table.put("a", &kView, t0);
  const std::string second = table.put("b", &kView, t0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(parcel_token_of(uri_of(first)).has_value()) << first;
  EXPECT_TRUE(parcel_token_of(uri_of(second)).has_value()) << second;
}

TEST(ReplyParcels, ServedOnceToItsOwnViewWhileFresh) {
  ParcelTable table(10s, counting_tokens());
  const std::string path = table.put("the list", &kView, t0);
  EXPECT_EQ(path, "/reply/00000000000000000000000000000001");

  // Another view, a wrong token, or the path without the origin: nothing,
  // and the parcel stays for its own view.
  EXPECT_FALSE(table.take(uri_of(path), &kOtherView, t0 + 1s));
  EXPECT_FALSE(table.take(uri_of("/reply/00000000000000000000000000000002"), &kView, t0 + 1s));
  EXPECT_FALSE(table.take(path, &kView, t0 + 1s));
  EXPECT_EQ(table.size(), 1u);

  EXPECT_EQ(table.take(uri_of(path), &kView, t0 + 1s), "the list");
  EXPECT_FALSE(table.take(uri_of(path), &kView, t0 + 1s)) << "a second fetch of the same token";
  EXPECT_EQ(table.size(), 0u);
}

TEST(ReplyParcels, TooOldOrOfAGoneDocumentIsDropped) {
  ParcelTable table(10s, counting_tokens());
  const std::string stale = table.put("old", &kView, t0);
  // The deadline itself is already too late: with a life of 10s, a parcel put at t0 is refused at
  // t0 + 10s, and that take removes it.
  EXPECT_FALSE(table.take(uri_of(stale), &kView, t0 + 10s)) << "at its deadline";
  EXPECT_EQ(table.size(), 0u);

  // Old ones go when a new one comes or when swept, fresh ones stay.
  table.put("1", &kView, t0);
  table.put("2", &kView, t0 + 9s);
  // Putting "3" sweeps "1", due at t0 + 10s, but keeps "2", due at t0 + 19s. The two sweeps below
  // then remove one parcel each.
  table.put("3", &kView, t0 + 10s);
  EXPECT_EQ(table.size(), 2u);
  table.drop_expired(t0 + 19s);
  EXPECT_EQ(table.size(), 1u);
  table.drop_expired(t0 + 20s);
  EXPECT_EQ(table.size(), 0u);

  const std::string mine = table.put("mine", &kView, t0);
  const std::string theirs = table.put("theirs", &kOtherView, t0);
  table.drop_owner(&kView);
  EXPECT_FALSE(table.take(uri_of(mine), &kView, t0));
  EXPECT_EQ(table.take(uri_of(theirs), &kOtherView, t0), "theirs");
}

}  // namespace
}  // namespace wendle::platform
