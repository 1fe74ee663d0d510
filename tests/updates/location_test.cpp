#include "updates/location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.h"

namespace wendle::updates {
namespace {

namespace fs = std::filesystem;

TEST(Location, RecognisesATranslocatedCopyByItsFolder) {
  const std::pair<const char*, bool> cases[] = {
      {"/private/var/folders/x7/k2/T/AppTranslocation/5F0C3E1A-7B2D-4C3A/d/Wendle.app", true},
      {"/Applications/Wendle.app", false},
      {"/Users/kim/Downloads/Wendle.app", false},
      {"/Volumes/Wendle/Wendle.app", false},
      {"/Users/kim/AppTranslocationNotes/Wendle.app", false},
      {"/Users/kim/Wendle AppTranslocation.app", false},
  };
  for (const auto& [bundle, translocated] : cases) EXPECT_EQ(is_translocated(bundle), translocated) << bundle;
}

TEST(Location, AWritableOrMissingFolderIsNotReadOnly) {
  test::TempDir dir;
  EXPECT_FALSE(on_read_only_volume(dir.path()));
  EXPECT_FALSE(on_read_only_volume(dir.path() / "missing"));
}

}  // namespace
}  // namespace wendle::updates
