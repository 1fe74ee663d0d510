// Endpoint URLs: reading them as the configuration holds them and filling
// in their placeholders.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace wendle::updates {

// A URL that the URL parser accepted, in its normalised text form.
struct Url {
  std::string text;
  std::string scheme;
};

// Parses absolute URL text; the failure is the parser's description.
tl::expected<Url, std::string> parse_url(std::string_view text);

// The endpoint as the configuration holds it once parsed: characters that a
// URL path may not carry ("{", "}", space, non-ASCII...) are percent-encoded
// in the path, the query is left as written.
tl::expected<std::string, std::string> normalise_endpoint(std::string_view endpoint);

// Percent-encodes control characters, "+" and every non-ASCII byte, so the
// "+" of build metadata travels as %2B.
std::string encode_version_for_url(std::string_view version);

struct PlaceholderValues {
  std::string current_version;  // raw semantic-version text
  std::string target;
  std::string arch;
  std::string bundle_kind;
};

// Replaces the percent-encoded placeholders in the path, then the plain ones
// (which can remain in the query), and parses the result.
tl::expected<Url, std::string> expand_endpoint(std::string_view endpoint, const PlaceholderValues& values);

}  // namespace wendle::updates
