#include "updates/manifest.h"

#include <gtest/gtest.h>

namespace wendle::updates {
namespace {

using Json = nlohmann::json;

const std::vector<std::string> kKeys = {"darwin-aarch64-app", "darwin-aarch64"};

TEST(Manifest, ReadsBothFormsAndOptionalMembers) {
  auto single = read_manifest(Json::parse(R"({"version":"vv1.4.0","notes":"고침","pub_date":"2026-01-02T03:04:05Z",
      "url":"https://dl.example/p.tar.gz","signature":"c2ln"})"));
  ASSERT_TRUE(single) << single.error();
  EXPECT_EQ(single->version.to_string(), "1.4.0");
  EXPECT_EQ(single->notes, "고침");
  EXPECT_TRUE(single->pub_date);
  EXPECT_EQ(select_package(*single, kKeys)->url, "https://dl.example/p.tar.gz");

  auto named = read_manifest(Json::parse(R"({"name":"2.0.0","notes":null,"pub_date":null,"platforms":{
      "darwin-aarch64":{"url":"https://dl.example/a.tar.gz","signature":"YQ=="}}})"));
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->version.to_string(), "2.0.0");
  EXPECT_FALSE(named->notes);
  EXPECT_FALSE(named->pub_date);
}

TEST(Manifest, InvalidManifestsSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version":"1.0.0","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"https://dl.example/p"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","pub_date":"yesterday","url":"https://dl.example/p","signature":"s"})",
       "invalid value for `pub_date`: "},
      {R"({"url":"https://dl.example/p","signature":"s"})", "missing field `version`"},
      {R"({"version":1,"url":"https://dl.example/p","signature":"s"})", "invalid type"},
      {R"({"version":"1.0","url":"https://dl.example/p","signature":"s"})", ""},
      {R"({"version":"1.0.0","url":"no url","signature":"s"})", "invalid URL"},
      {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"https://dl.example/p"}}})",
       "missing field `signature`"},
      {R"({"version":"1.0.0","notes":5,"url":"https://dl.example/p","signature":"s"})", "invalid type"},
      {R"([1,2])", "invalid type"},
  };
  for (const auto& [doc, prefix] : cases) {
    auto m = read_manifest(Json::parse(doc));
    ASSERT_FALSE(m) << doc;
    EXPECT_TRUE(m.error().starts_with(prefix)) << doc << " -> " << m.error();
    EXPECT_FALSE(m.error().empty());
  }
}

TEST(Manifest, PlatformKeysAreTriedInOrder) {
  auto both = read_manifest(Json::parse(R"({"version":"1.0.0","platforms":{
      "darwin-aarch64":{"url":"https://dl.example/plain","signature":"a"},
      "darwin-aarch64-app":{"url":"https://dl.example/app","signature":"b"}}})"));
  ASSERT_TRUE(both);
  EXPECT_EQ(select_package(*both, kKeys)->url, "https://dl.example/app");

  auto other = read_manifest(Json::parse(R"({"version":"1.0.0","url":"https://dl.example/top","signature":"t",
      "platforms":{"linux-x86_64":{"url":"https://dl.example/l","signature":"a"}}})"));
  ASSERT_TRUE(other);
  auto none = select_package(*other, kKeys);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "None of the fallback platforms `[\"darwin-aarch64-app\", \"darwin-aarch64\"]` were found in the response "
            "`platforms` object");
}

}  // namespace
}  // namespace wendle::updates
