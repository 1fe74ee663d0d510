/*
 * Checks how updater endpoint templates become request URLs, and which updater configurations are
 * accepted. The endpoint tests pass a template and a set of placeholder values to expand_endpoint,
 * then compare the resulting text or error. The configuration tests feed hand-built settings to
 * the validator, then load the build's own settings and inspect the default endpoint. The shared
 * values are constant, so a test that needs another version changes a copy.
 */
#include "updates/url.h"

#include <gtest/gtest.h>

#include "updates/build_config.h"
#include "wendle/updater_config.h"

namespace wendle::updates {
namespace {

const PlaceholderValues kValues{"1.2.3", "darwin", "aarch64", "app"};

TEST(Endpoint, FillsEncodedThenPlainPlaceholders) {
  // Placeholders are filled in both path and query. An unrecognised name is no error: its braces
  // stay and come out percent-encoded, { as %7B and } as %7D.
  const std::pair<const char*, const char*> cases[] = {
      {"https://u.example/api/update/acct/Wendle/{{target}}/{{current_version}}",
       "https://u.example/api/update/acct/Wendle/darwin/1.2.3"},
      {"https://u.example/{{target}}-{{arch}}-{{bundle_type}}/{{current_version}}",
       "https://u.example/darwin-aarch64-app/1.2.3"},
      {"https://u.example/latest?target={{target}}&v={{current_version}}&kind={{bundle_type}}",
       "https://u.example/latest?target=darwin&v=1.2.3&kind=app"},
      {"https://u.example/x/{{unknown}}", "https://u.example/x/%7B%7Bunknown%7D%7D"},
  };
  for (const auto& [endpoint, expected] : cases) {
    auto url = expand_endpoint(endpoint, kValues);
    ASSERT_TRUE(url) << endpoint << ": " << url.error();
    EXPECT_EQ(url->text, expected);
  }
}

TEST(Endpoint, SendsThePlusOfBuildMetadataAsPercent2B) {
  PlaceholderValues values = kValues;
  values.current_version = "1.0.0+build.5";
  auto url = expand_endpoint("https://u.example/{{target}}/{{current_version}}", values);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->text, "https://u.example/darwin/1.0.0%2Bbuild.5");
  // Encoding works per byte, so the two UTF-8 bytes C3 A9 become %C3%A9, while digits, dots and
  // the hyphen pass through.
  EXPECT_EQ(encode_version_for_url("1.0.0-\x01+\xC3\xA9"), "1.0.0-%01%2B%C3%A9");
}

TEST(Endpoint, UnparsableResultFailsWithTheParsersText) {
  auto url = expand_endpoint("https://exa mple.com/{{target}}", kValues);
  ASSERT_FALSE(url);
  EXPECT_NE(url.error().find("invalid URL"), std::string::npos) << url.error();
}

TEST(UpdaterConfig, OnlyHttpsEndpointsLoad) {
  const std::string insecure = "The configured updater endpoint must use a secure protocol like `https`.";
  EXPECT_EQ(validate_updater_config({{"http://u.example/{{target}}"}, "", {}}).error(), insecure);
  // One non-https entry rejects the whole list, even after a valid one.
  EXPECT_EQ(validate_updater_config({{"https://u.example/a", "ftp://u.example/b"}, "", {}}).error(), insecure);
  EXPECT_TRUE(validate_updater_config({{"https://u.example/{{target}}/{{current_version}}"}, "", {}}));
  EXPECT_TRUE(validate_updater_config({{}, "", {}}));
  EXPECT_FALSE(validate_updater_config({{"not a url"}, "", {}}));
}

TEST(UpdaterConfig, BuiltInDefaultsNeverReachARealHost) {
  auto config = load_updater_config();
  ASSERT_TRUE(config) << config.error();
  const std::string dev_key = R"(dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjk0QUE1QUI2Q0U2NEE1MApSV1JRU3Vac3E2VkthYlQyaS9VTlMyb0JTNDVwNEpBTXBnZjE0WVJJWlJmZ0ExSmpaT01ndjhzbAo=)";
  // The host checks below apply only to the built-in key; any other key ends the test here as
  // skipped.
  if (config->pubkey != dev_key) GTEST_SKIP() << "a release configuration";
  ASSERT_EQ(config->endpoints.size(), 1u);
  const std::string& endpoint = config->endpoints[0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  const std::string host = endpoint.substr(8, endpoint.find('/', 8) - 8);
  EXPECT_TRUE(host.ends_with(".invalid")) << host;
  EXPECT_TRUE(endpoint.ends_with("/Wendle/{{target}}/{{current_version}}")) << endpoint;
  EXPECT_NE(endpoint.find("/api/update/"), std::string::npos);
  EXPECT_EQ(config->pubkey.size(), 152u);
}

}  // namespace
}  // namespace wendle::updates
