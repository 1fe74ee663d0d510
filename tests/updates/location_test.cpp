/*
 * Checks the rules that decide, from a path and a marker file, whether a running copy may replace
 * itself. Bundles and folders are built in a temporary folder with good, misplaced or foreign
 * markers, then passed to the functions for app bundles and plain program folders. The refusals
 * are compared with the text of each error kind, so the tables also fix which reason wins when
 * several apply. Whether the volume is read-only is passed in as an argument, so no such volume
 * has to be mounted.
 */
#include "updates/location.h"

#include <gtest/gtest.h>

#include "updates/errors.h"
#include "updates_support.h"

namespace wendle::updates {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The folder name has to match as a whole: "AppTranslocationNotes" and "Wendle
// AppTranslocation.app" contain the word and still count as ordinary places.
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
  // A path that does not exist is answered with false, not with an error.
  EXPECT_FALSE(on_read_only_volume(dir.path() / "missing"));
}

// Where a copy runs decides before any download whether it may replace
// itself: from a translocated or read-only place the user has to move it
// first, and no administrator could write there either.
TEST(Location, ABundleIsReplacedOnlyFromAWritablePlaceOfItsOwn) {
  test::TempDir root;
  const fs::path applications = root.path() / "Applications" / "Wendle.app";
  const fs::path translocated =
      root.path() / "private/var/folders/x7/T/AppTranslocation/5F0C3E1A-7B2D-4C3A/d/Wendle.app";
  const fs::path unmarked = root.path() / "Users/kim/Wendle.app";
  // Its marker is well formed but names darwin-x86_64, while the question below is asked for
  // `kTestSystem`.
  const fs::path other_system = root.path() / "Users/kim/Old/Wendle.app";
  const fs::path marker_at_top = root.path() / "Users/kim/Top/Wendle.app";
  make_app_bundle(applications);
  make_app_bundle(translocated);
  make_app_bundle(unmarked);
  fs::remove(unmarked / kAppMarkerFolder / kMarkerFile);
  make_app_bundle(other_system, "darwin-x86_64");
  make_app_bundle(marker_at_top);
  // A marker counts only inside `kAppMarkerFolder`; the same file at the top of the bundle does
  // not.
  fs::rename(marker_at_top / kAppMarkerFolder / kMarkerFile, marker_at_top / kMarkerFile);

  const std::string moved = update_error(UpdateErrorKind::RunFromDownload);
  const std::string read_only = update_error(UpdateErrorKind::RunFromReadOnly);
  const std::string not_own = update_error(UpdateErrorKind::NotOwnFolder);
  struct Case {
    fs::path bundle;
    bool read_only_volume;
    std::string refusal;  // empty: allowed
  };
  // The combined cases fix the order of the reasons: a translocated copy gets its own text even on
  // a read-only volume, and a read-only volume is reported before a missing marker.
  const Case cases[] = {
      {applications, false, ""},
      {translocated, true, moved},
      {translocated, false, moved},
      {applications, true, read_only},
      {unmarked, false, not_own},
      {other_system, false, not_own},
      {marker_at_top, false, not_own},
      {unmarked, true, read_only},
  };
  for (const Case& c : cases) {
    const auto allowed = may_replace_app_bundle(c.bundle, kTestSystem, c.read_only_volume);
    const std::string what = c.bundle.lexically_relative(root.path()).string() + (c.read_only_volume ? " (ro)" : "");
    if (c.refusal.empty()) {
      EXPECT_TRUE(allowed) << what << ": " << allowed.error();
    } else {
      // Stops here if the copy was allowed, because there is then no error to read.
      ASSERT_FALSE(allowed) << what;
      EXPECT_EQ(allowed.error(), c.refusal) << what;
    }
  }
  // Both refusals tell the user where to put the program.
  for (const std::string& text : {moved, read_only}) EXPECT_NE(text.find("응용 프로그램 폴더로 옮긴"), std::string::npos);
  // The two situations need different texts, although both end in the same advice.
  EXPECT_NE(moved, read_only);
}

// The marker decides who replaces a program folder: the program itself, or
// the package manager that a "managed-by=" line names (on either system).
TEST(Location, APackageManagersFolderIsLeftToThePackageManager) {
  test::TempDir root;
  const std::string own = marker_text();
  const std::string managed = update_error(UpdateErrorKind::ManagedByPackageManager);
  const std::string not_own = update_error(UpdateErrorKind::NotOwnFolder);
  struct Case {
    const char* name;
    std::string marker;   // empty: no marker
    std::string refusal;  // empty: allowed
  };
  // A manager counts only when the key starts its line and has a value. Carriage returns and the
  // order of the lines make no difference. In the last case the wrong system is reported although
  // a manager is named, so the system is judged first.
  const Case cases[] = {
      {"own folder", own, ""},
      {"dpkg", own + "managed-by=dpkg\n", managed},
      {"another manager, CRLF", "application=io.wendle.app\r\nmanaged-by=rpm\r\nsystem=darwin-aarch64\r\n", managed},
      {"names no manager", own + "managed-by=\n", ""},
      {"key only in a note", own + "# managed-by=dpkg would hand it over\n", ""},
      {"no marker", "", not_own},
      {"managed, another system", marker_text("linux-x86_64") + "managed-by=dpkg\n", not_own},
  };
  for (const Case& c : cases) {
    const fs::path folder = root.path() / c.name;
    const fs::path bundle = root.path() / "apps" / c.name / "Wendle.app";
    make_app_bundle(bundle);
    fs::create_directories(folder);
    // make_app_bundle leaves a valid marker, which would hide the case without one.
    fs::remove(bundle / kAppMarkerFolder / kMarkerFile);
    if (!c.marker.empty()) {
      // The same text goes to both places: the top of a plain folder and the marker folder of a
      // bundle.
      write_file(folder / kMarkerFile, c.marker);
      write_file(bundle / kAppMarkerFolder / kMarkerFile, c.marker);
    }
    const auto as_folder = may_replace_program_folder(folder, kTestSystem);
    const auto as_bundle = may_replace_app_bundle(bundle, kTestSystem, false);
    // Both functions have to give the same answer for the same marker.
    for (const auto* allowed : {&as_folder, &as_bundle}) {
      if (c.refusal.empty()) {
        EXPECT_TRUE(*allowed) << c.name << ": " << allowed->error();
      } else {
        ASSERT_FALSE(*allowed) << c.name;
        EXPECT_EQ(allowed->error(), c.refusal) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace wendle::updates
