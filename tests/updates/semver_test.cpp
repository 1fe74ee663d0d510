#include "updates/semver.h"

#include <gtest/gtest.h>

namespace wendle::updates {
namespace {

TEST(SemVer, ReadsValidVersionsIntoCanonicalText) {
  const std::pair<const char*, const char*> cases[] = {
      {"0.5.5", "0.5.5"},
      {"1.0.0-beta.1", "1.0.0-beta.1"},
      {"1.0.0+2", "1.0.0+2"},
      {"1.2.3-rc.1+build.007", "1.2.3-rc.1+build.007"},
      {"10.20.30-alpha-1", "10.20.30-alpha-1"},
  };
  for (const auto& [in, out] : cases) {
    auto v = parse_semver(in);
    ASSERT_TRUE(v) << in << ": " << v.error();
    EXPECT_EQ(v->to_string(), out);
  }
}

TEST(SemVer, RejectsMalformedVersions) {
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b",
                          "1.0.0+", "1.0.0+a_b", "v1.0.0", " 1.0.0", "1.0.0 ", "1.0.x", "99999999999999999999.0.0"}) {
    auto v = parse_semver(bad);
    EXPECT_FALSE(v) << "accepted \"" << bad << "\"";
    if (!v) {
      EXPECT_FALSE(v.error().empty());
    }
  }
}

TEST(SemVer, RanksByPrecedenceThenBuildMetadata) {
  // Each pair: lower, higher.
  const std::pair<const char*, const char*> ordered[] = {
      {"1.0.0", "1.0.1-beta.1"},
      {"1.0.0-beta", "1.0.0"},
      {"1.0.0", "1.0.0+2"},
      {"1.0.0+2", "1.0.0+10"},
      {"1.0.0+99", "1.0.0+a"},
      {"1.0.0+a", "1.0.0+a.1"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.9.0", "1.10.0"},
      {"0.5.5", "1.0.0"},
  };
  for (const auto& [lo, hi] : ordered) {
    auto a = parse_semver(lo), b = parse_semver(hi);
    ASSERT_TRUE(a && b) << lo << " " << hi;
    EXPECT_TRUE(compare_versions(*a, *b) < 0) << lo << " < " << hi;
    EXPECT_TRUE(compare_versions(*b, *a) > 0) << hi << " > " << lo;
  }
  auto same = parse_semver("1.0.0");
  EXPECT_TRUE(compare_versions(*same, *parse_semver("1.0.0")) == 0);
}

}  // namespace
}  // namespace wendle::updates
