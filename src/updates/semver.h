// Semantic versions (2.0.0) as the update check reads and ranks them.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace wendle::updates {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers, empty when none
  std::vector<std::string> build;  // build metadata identifiers, empty when none

  // Canonical text: MAJOR.MINOR.PATCH[-PRE][+BUILD].
  std::string to_string() const;
};

// Strict reading: no leading zeros in numbers or numeric pre-release
// identifiers, no empty identifiers, nothing around the version.
tl::expected<SemVer, std::string> parse_semver(std::string_view text);

// Precedence of semantic versioning 2.0.0; when that ties, build metadata
// decides (none below some; identifier by identifier, numeric by value and
// below alphanumeric, alphanumeric as text; a shorter list below a longer
// one with the same start). So 1.0.0+2 ranks above 1.0.0.
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b);

}  // namespace wendle::updates
