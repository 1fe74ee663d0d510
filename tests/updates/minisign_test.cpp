#include "updates/minisign.h"

#include <gtest/gtest.h>

#include "updates_support.h"
#include "wendle/updater_config.h"

namespace wendle::updates {
namespace {

using namespace testing;

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    key_ = new MinisignKey(MinisignKey::make(dir_->path(), "main"));
    other_ = new MinisignKey(MinisignKey::make(dir_->path(), "other"));
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
    delete dir_;
  }
  static inline test::TempDir* dir_ = nullptr;
  static inline MinisignKey* key_ = nullptr;
  static inline MinisignKey* other_ = nullptr;
  const std::string data_ = sample_package();
};

TEST_F(Minisign, BothAlgorithmsVerify) {
  for (bool legacy : {false, true}) {
    const std::string sig = key_->sign(data_, legacy);
    EXPECT_TRUE(verify_package_signature(data_, key_->pubkey_base64(), sig)) << "legacy " << legacy;
    auto parsed = read_minisign_signature(*decode_base64(sig));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->prehashed, !legacy);
  }
}

TEST_F(Minisign, TamperingIsRefused) {
  for (bool legacy : {false, true}) {
    const std::string text = key_->sign_text(data_, legacy);
    const std::string sig = base64(text);
    // Another key.
    auto r = verify_package_signature(data_, other_->pubkey_base64(), sig);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("key id"), std::string::npos) << r.error();

    // The other key's bytes under the right key id: the signature check fails.
    auto forged_key = read_minisign_public_key(other_->public_text());
    auto real_key = read_minisign_public_key(key_->public_text());
    ASSERT_TRUE(forged_key && real_key);
    forged_key->key_id = real_key->key_id;
    auto parsed = read_minisign_signature(text);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(verify_minisign(*forged_key, *parsed, data_));

    // Trusted comment edited.
    auto edited = *parsed;
    edited.trusted_comment += "x";
    r = verify_minisign(*real_key, edited, data_);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("trusted comment"), std::string::npos) << r.error();

    // Package one byte longer.
    r = verify_package_signature(data_ + "\n", key_->pubkey_base64(), sig);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("Signature verification failed"), std::string::npos) << r.error();

    // Signature cut short, as text and as base64.
    EXPECT_FALSE(verify_package_signature(data_, key_->pubkey_base64(), base64(text.substr(0, text.size() / 2))));
    EXPECT_FALSE(verify_package_signature(data_, key_->pubkey_base64(), sig.substr(0, sig.size() - 6)));
  }
}

TEST_F(Minisign, UndecodableInputsSayWhatWasExpected) {
  const std::string sig = key_->sign(data_);
  auto r = verify_package_signature(data_, key_->pubkey_base64(), "not*base64");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Invalid base64"), std::string::npos) << r.error();

  r = verify_package_signature(data_, key_->pubkey_base64(), base64("\xff\xfe not text"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("must be the base64 contents of the .sig file"), std::string::npos) << r.error();

  r = verify_package_signature(data_, base64("untrusted comment: x\nAAAA\n"), sig);
  EXPECT_FALSE(r);
}

TEST_F(Minisign, BuiltInDevelopmentKeyMatchesTheFixtureSecretKey) {
  auto config = load_updater_config();
  ASSERT_TRUE(config);
  MinisignKey dev{kTestDir / "fixtures" / "dev-minisign.pub", kTestDir / "fixtures" / "dev-minisign.key"};
  if (config->pubkey != dev.pubkey_base64()) GTEST_SKIP() << "this build carries another key";
  // Sign in a scratch folder so the fixtures stay as they are.
  const fs::path scratch = dir_->path() / "dev";
  fs::create_directories(scratch);
  fs::copy_file(dev.pub, scratch / "dev.pub");
  fs::copy_file(dev.sec, scratch / "dev.key");
  MinisignKey copy{scratch / "dev.pub", scratch / "dev.key"};
  EXPECT_TRUE(verify_package_signature(data_, config->pubkey, copy.sign(data_)));
}

}  // namespace
}  // namespace wendle::updates
