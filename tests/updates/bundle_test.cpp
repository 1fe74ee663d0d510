#include "updates/bundle.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "updates_support.h"

namespace wendle::updates {
namespace {

using namespace testing;

int mode_of(const fs::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Every path below `root`, relative to it.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    out.push_back(it->path().lexically_relative(root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Bundle, PathComesFromTheExecutablesFolder) {
  EXPECT_EQ(bundle_path_for("/Applications/Wendle.app/Contents/MacOS/Wendle"), fs::path("/Applications/Wendle.app"));
  EXPECT_EQ(bundle_path_for("/opt/wendle/wendle"), fs::path("/opt/wendle"));
  EXPECT_EQ(bundle_path_for("wendle"), std::nullopt);
}

TEST(Bundle, UnpacksBelowTheBundleFolderKeepingPermissions) {
  test::TempDir dir;
  const std::string package =
      make_tar_gz({dir_entry("Wendle.app/"), dir_entry("Wendle.app/Contents/", 0750),
                   file_entry("Wendle.app/Contents/Info.plist", "<plist/>", 0640),
                   dir_entry("Wendle.app/Contents/MacOS/"),
                   file_entry("Wendle.app/Contents/MacOS/Wendle", "binary", 0755),
                   file_entry("Wendle.app/Contents/setuid", "x", 04755),
                   symlink_entry("Wendle.app/Contents/Current", "MacOS"),
                   hardlink_entry("Wendle.app/Contents/Again", "Wendle.app/Contents/Info.plist")});
  auto unpacked = unpack_package(package, dir.path());
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"Contents", "Contents/Again", "Contents/Current",
                                                         "Contents/Info.plist", "Contents/MacOS",
                                                         "Contents/MacOS/Wendle", "Contents/setuid"}));
  EXPECT_EQ(read_file(dir.path() / "Contents/MacOS/Wendle"), "binary");
  EXPECT_EQ(mode_of(dir.path() / "Contents/MacOS/Wendle"), 0755);
  EXPECT_EQ(mode_of(dir.path() / "Contents/Info.plist"), 0640);
  EXPECT_EQ(mode_of(dir.path() / "Contents"), 0750);
  EXPECT_EQ(mode_of(dir.path() / "Contents/setuid"), 0755);  // set-id bits dropped
  EXPECT_EQ(fs::read_symlink(dir.path() / "Contents/Current"), fs::path("MacOS"));
  EXPECT_EQ(read_file(dir.path() / "Contents/Again"), "<plist/>");
}

TEST(Bundle, HostileEntriesAreRefusedAndNothingLandsOutside) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
  };
  const std::vector<Case> cases = {
      {"dot-dot", {file_entry("Wendle.app/../../escaped", "x")}},
      {"dot-dot inside", {file_entry("Wendle.app/a/../../escaped", "x")}},
      {"absolute", {file_entry("/tmp/escaped", "x")}},
      {"link out, absolute", {symlink_entry("Wendle.app/out", "/tmp")}},
      {"link out, relative", {symlink_entry("Wendle.app/out", "../..")}},
      {"link out from below", {dir_entry("Wendle.app/a/"), symlink_entry("Wendle.app/a/l", "../../x")}},
      {"hard link out", {hardlink_entry("Wendle.app/h", "Wendle.app/../../outside-file")}},
      {"hard link absolute", {hardlink_entry("Wendle.app/h", "/etc/hostname")}},
      {"nothing inside", {dir_entry("Wendle.app/")}},
  };
  for (const Case& c : cases) {
    test::TempDir root;
    const fs::path dest = root.path() / "a" / "b";
    fs::create_directories(dest);
    write_file(root.path() / "a" / "outside-file", "keep");
    auto result = unpack_package(make_tar_gz(c.entries), dest);
    EXPECT_FALSE(result) << c.name;
    // What a refused package left inside the destination goes with its
    // temporary folder; outside it nothing may change.
    std::vector<std::string> outside;
    for (const auto& p : tree(root.path())) {
      if (!p.starts_with("a/b/")) outside.push_back(p);
    }
    EXPECT_EQ(outside, (std::vector<std::string>{"a", "a/b", "a/outside-file"})) << c.name;
    EXPECT_EQ(read_file(root.path() / "a" / "outside-file"), "keep") << c.name;
  }
}

// The rule for one entry, given the links unpacked before it.
TEST(Bundle, EntryRule) {
  using K = PackageEntry::Kind;
  const UnpackedLinks chain = {
      {"a/b/c/d/e/f/s", "../../../../../.."},  // resolves to the bundle folder itself
      {"up", "a/b/c/d/e/f/s"},
      {"loop1", "loop2"},
      {"loop2", "loop1"},
      {"abs", "/etc"},
      {"lib/current", "../lib"},
  };
  struct Case {
    PackageEntry entry;
    std::string expect;  // "skip", "ok:PATH", "hard:PATH>TARGET" or "no:REASON"
  };
  const std::vector<Case> cases = {
      {{"Wendle/", K::Folder, ""}, "skip"},
      {{"Wendle", K::File, ""}, "skip"},
      {{"Wendle/./bin//x", K::File, ""}, "ok:bin/x"},
      {{"/etc/passwd", K::File, ""}, "no:absolute path"},
      {{"Wendle/a/../../x", K::File, ""}, "no:path climbs out with \"..\""},
      {{"Wendle/dev", K::Other, ""}, "no:not a file, folder or link"},
      {{"Wendle/h", K::Hardlink, "Wendle/lib/x"}, "hard:h>lib/x"},
      {{"Wendle/h", K::Hardlink, "Wendle/../x"}, "no:hard link points outside the bundle"},
      {{"Wendle/h", K::Hardlink, "Wendle"}, "no:hard link points outside the bundle"},
      {{"Wendle/h", K::Hardlink, "Wendle/lib/current"}, "no:hard link to a symbolic link"},
      {{"Wendle/l", K::Symlink, "lib/x"}, "ok:l"},
      {{"Wendle/lib/l", K::Symlink, "../x"}, "ok:lib/l"},
      {{"Wendle/l", K::Symlink, "."}, "ok:l"},
      {{"Wendle/l", K::Symlink, ""}, "no:symbolic link points outside the bundle"},
      {{"Wendle/l", K::Symlink, "/etc"}, "no:symbolic link points outside the bundle"},
      {{"Wendle/l", K::Symlink, ".."}, "no:symbolic link points outside the bundle"},
      // Read as text this stays inside; through the link s it climbs out.
      {{"Wendle/esc", K::Symlink, "a/b/c/d/e/f/s/../../../../../../etc/passwd"},
       "no:symbolic link points outside the bundle"},
      {{"Wendle/x/esc", K::Symlink, "../up/.."}, "no:symbolic link points outside the bundle"},
      {{"Wendle/in", K::Symlink, "a/b/c/d/e/f/s/lib"}, "ok:in"},
      {{"Wendle/l", K::Symlink, "loop1/x"}, "no:symbolic link points outside the bundle"},
      {{"Wendle/l", K::Symlink, "abs/x"}, "no:symbolic link points outside the bundle"},
      {{"Wendle/l", K::Symlink, "lib/current/current/current"}, "ok:l"},
  };
  for (const Case& c : cases) {
    auto placed = place_entry(c.entry, chain);
    std::string got;
    if (!placed) {
      got = "no:" + placed.error();
    } else if (placed->path.empty()) {
      got = "skip";
    } else {
      std::string path, target;
      for (const auto& p : placed->path) path += (path.empty() ? "" : "/") + p;
      for (const auto& p : placed->hardlink) target += (target.empty() ? "" : "/") + p;
      got = target.empty() ? "ok:" + path : "hard:" + path + ">" + target;
    }
    EXPECT_EQ(got, c.expect) << c.entry.path << " -> " << c.entry.link;
  }
}

// A link accepted while the way it names holds no link yet is checked again
// once a later entry has put one there.
TEST(Bundle, ALinkMadeUnsafeByALaterEntryIsRefused) {
  test::TempDir root;
  const fs::path dest = root.path() / "a" / "b";
  fs::create_directories(dest);
  auto result = unpack_package(make_tar_gz({dir_entry("W/"), symlink_entry("W/esc", "d/s/../x"),
                                            dir_entry("W/d/"), symlink_entry("W/d/s", "..")}),
                               dest);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "failed to unpack `esc`: symbolic link points outside the bundle");
}

TEST(Bundle, GarbageIsNoPackage) {
  test::TempDir dir;
  auto result = unpack_package("definitely not gzip", dir.path());
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

class Swap : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bundle_);
    write_file(bundle_ / "old.txt", "old");
    fs::create_directories(fresh_);
    write_file(fresh_ / "new.txt", "new");
  }
  std::vector<std::string> parent_listing() const { return tree(root_.path() / "apps"); }

  test::TempDir root_;
  fs::path bundle_ = root_.path() / "apps" / "Wendle.app";
  fs::path fresh_ = root_.path() / "staging" / "bundle";
};

TEST_F(Swap, NewBundleTakesThePlaceAndTheOldOneGoes) {
  ASSERT_TRUE(replace_bundle(fresh_, bundle_, default_bundle_moves()));
  EXPECT_EQ(parent_listing(), (std::vector<std::string>{"Wendle.app", "Wendle.app/new.txt"}));
}

TEST_F(Swap, FailedSecondMoveKeepsTheOldBundle) {
  BundleMoves moves = default_bundle_moves();
  int calls = 0;
  moves.move = [&calls, real = moves.move](const fs::path& from, const fs::path& to) {
    if (++calls == 2) return std::make_error_code(std::errc::no_space_on_device);
    return real(from, to);
  };
  auto result = replace_bundle(fresh_, bundle_, moves);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::make_error_code(std::errc::no_space_on_device).message());
  EXPECT_EQ(parent_listing(), (std::vector<std::string>{"Wendle.app", "Wendle.app/old.txt"}));
}

TEST_F(Swap, WhenEvenTheWayBackFailsTheOldBundleIsKeptAside) {
  BundleMoves moves = default_bundle_moves();
  int calls = 0;
  moves.move = [&calls, real = moves.move](const fs::path& from, const fs::path& to) {
    if (++calls >= 2) return std::make_error_code(std::errc::io_error);
    return real(from, to);
  };
  auto result = replace_bundle(fresh_, bundle_, moves);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("kept at"), std::string::npos) << result.error();
  const std::string kept = result.error().substr(result.error().find("kept at ") + 8);
  EXPECT_EQ(read_file(fs::path(kept) / "old.txt"), "old");
}

TEST_F(Swap, RefusedPermissionAsksForTheAdministratorRoute) {
  BundleMoves moves = default_bundle_moves();
  moves.move = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
  int privileged_calls = 0;
  moves.privileged_replace = [&](const fs::path& n, const fs::path& b) -> tl::expected<void, std::string> {
    ++privileged_calls;
    EXPECT_EQ(n, fresh_);
    EXPECT_EQ(b, bundle_);
    return tl::unexpected(std::string("user cancelled"));
  };
  auto result = replace_bundle(fresh_, bundle_, moves);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to move the new app into place");
  EXPECT_EQ(privileged_calls, 1);
  EXPECT_EQ(parent_listing(), (std::vector<std::string>{"Wendle.app", "Wendle.app/old.txt"}));
}

TEST_F(Swap, OnlyRefusalsAnAdministratorCanLiftAskForTheAdministratorRoute) {
  const std::pair<std::errc, bool> cases[] = {
      {std::errc::permission_denied, true},
      {std::errc::operation_not_permitted, true},
      {std::errc::read_only_file_system, false},
  };
  for (const auto& [refusal, asks] : cases) {
    BundleMoves moves = default_bundle_moves();
    moves.move = [refusal = refusal](const fs::path&, const fs::path&) { return std::make_error_code(refusal); };
    int privileged_calls = 0;
    moves.privileged_replace = [&](const fs::path&, const fs::path&) -> tl::expected<void, std::string> {
      ++privileged_calls;
      return tl::unexpected(std::string("user cancelled"));
    };
    auto result = replace_bundle(fresh_, bundle_, moves);
    ASSERT_FALSE(result);
    EXPECT_EQ(privileged_calls, asks ? 1 : 0) << std::make_error_code(refusal).message();
    EXPECT_EQ(result.error(), asks ? "Failed to move the new app into place" : std::make_error_code(refusal).message());
    EXPECT_EQ(parent_listing(), (std::vector<std::string>{"Wendle.app", "Wendle.app/old.txt"}));
  }
}

TEST(BundleMove, AcrossFileSystemsCopiesThenRemoves) {
  const fs::path other_fs = "/dev/shm";
  test::TempDir here;
  struct stat a {}, b {};
  if (stat(other_fs.c_str(), &a) != 0 || stat(here.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system at hand";
  }
  auto source_root = make_temp_dir(other_fs, "wendle-swap-test-");
  ASSERT_TRUE(source_root);
  const fs::path source = *source_root / "bundle";
  ASSERT_TRUE(unpack_package(make_tar_gz({dir_entry("W/"), dir_entry("W/lib/", 0700),
                                          file_entry("W/lib/run", "x", 0750), symlink_entry("W/current", "lib")}),
                             (fs::create_directory(source), source)));
  const fs::path target = here.path() / "Wendle";
  const std::error_code ec = default_bundle_moves().move(source, target);
  const bool source_left = fs::exists(source);
  fs::remove_all(*source_root);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(source_left);
  EXPECT_EQ(read_file(target / "lib" / "run"), "x");
  EXPECT_EQ(mode_of(target / "lib"), 0700);
  EXPECT_EQ(mode_of(target / "lib" / "run"), 0750);
  EXPECT_TRUE(fs::is_symlink(target / "current"));
  EXPECT_EQ(fs::read_symlink(target / "current"), fs::path("lib"));
}

// A verified macOS package must still be a whole bundle of this program
// for this system before it takes the installed one's place; a restart has
// to find the program its Info.plist names.
TEST(AppBundle, OnlyAWholeBundleForThisSystemPassesTheCheck) {
  static constexpr const char* kProgram = "Contents/MacOS/Wendle";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string why;  // empty: passes
  };
  const std::vector<Case> cases = {
      {"as built", [](const fs::path&) {}, ""},
      {"program renamed by its Info.plist",
       [](const fs::path& b) {
         write_file(b / "Contents/Info.plist", "<key>CFBundleExecutable</key><string>Wendle2</string>");
         fs::rename(b / kProgram, b / "Contents/MacOS/Wendle2");
       },
       ""},
      {"no marker", [](const fs::path& b) { fs::remove(b / "Contents/Resources/wendle-program-folder"); },
       "no marker for darwin-aarch64"},
      {"marker at the top",
       [](const fs::path& b) {
         fs::rename(b / "Contents/Resources/wendle-program-folder", b / "wendle-program-folder");
       },
       "no marker for darwin-aarch64"},
      {"built for another system",
       [](const fs::path& b) {
         write_file(b / "Contents/Resources/wendle-program-folder", marker_text("darwin-x86_64"));
       },
       "no marker for darwin-aarch64"},
      {"no Info.plist", [](const fs::path& b) { fs::remove(b / "Contents/Info.plist"); },
       "no `Contents/Info.plist`"},
      {"Info.plist names a missing program",
       [](const fs::path& b) {
         write_file(b / "Contents/Info.plist", "<key>CFBundleExecutable</key><string>Other</string>");
       },
       "no program file `Contents/MacOS/Other`"},
      {"program not executable", [](const fs::path& b) { fs::permissions(b / kProgram, fs::perms(0644)); },
       "no program file `Contents/MacOS/Wendle`"},
      {"program is a link",
       [](const fs::path& b) {
         fs::rename(b / kProgram, b / "Contents/MacOS/real");
         fs::create_symlink("real", b / kProgram);
       },
       "no program file `Contents/MacOS/Wendle`"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const fs::path bundle = dir.path() / "bundle";
    make_app_bundle(bundle);
    c.change(bundle);
    const auto checked = check_unpacked_app_bundle(bundle, kProgram, kTestSystem);
    if (c.why.empty()) {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), "The update package is not a Wendle program folder for this system: " + c.why)
          << c.name;
    }
  }
}

TEST(Restart, StartsTheExecutableTheNewBundleNames) {
  test::TempDir dir;
  const fs::path bundle = dir.path() / "Wendle.app";
  fs::create_directories(bundle / "Contents" / "MacOS");
  write_file(bundle / "Contents" / "Info.plist",
             "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n"
             "  <key>CFBundleName</key><string>Wendle</string>\n"
             "  <key>CFBundleExecutable</key>\n  <string>Wendle&amp;Co</string>\n</dict></plist>\n");
  EXPECT_EQ(restart_executable(bundle, bundle / "Contents" / "MacOS" / "old-name"),
            bundle / "Contents" / "MacOS" / "Wendle&Co");
  write_file(bundle / "Contents" / "Info.plist", "<key>CFBundleExecutable</key><string>../../evil</string>");
  EXPECT_EQ(restart_executable(bundle, bundle / "Contents" / "MacOS" / "old-name"),
            bundle / "Contents" / "MacOS" / "old-name");
  EXPECT_EQ(restart_executable("/opt/wendle", "/opt/wendle/wendle"), fs::path("/opt/wendle/wendle"));
}

// The administrator route runs pkexec; a stand-in on PATH records what it
// was asked to run and then runs it, or declines like a user who cancels.
class AdministratorRoute : public Swap {
 protected:
  void SetUp() override {
    Swap::SetUp();
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(tools_.path());
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // A pkexec stand-in that exits with `status` or, when 0, runs its command.
  void install_pkexec(int status) {
    const fs::path script = tools_.path() / "pkexec";
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (tools_.path() / "args").string() + "\"\n" +
                           (status == 0 ? std::string("exec \"$@\"\n") : "exit " + std::to_string(status) + "\n"));
    fs::permissions(script, fs::perms::owner_all);
  }
  // PATH with the stand-in first and the tools its script needs, or with
  // nothing at all (the system's own pkexec must not answer here).
  void use_path(bool with_stand_in) {
    const fs::path nothing = tools_.path() / "empty";
    fs::create_directories(nothing);
    const std::string path = with_stand_in ? tools_.path().string() + ":/usr/bin:/bin" : nothing.string();
    setenv("PATH", path.c_str(), 1);
  }
  tl::expected<void, std::string> replace_without_permission(const fs::path& fresh, const fs::path& bundle) {
    BundleMoves moves = default_bundle_moves();
    moves.move = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
    return replace_bundle(fresh, bundle, moves);
  }

  test::TempDir tools_;
  std::string old_path_;
};

TEST_F(AdministratorRoute, RunsOneFixedCommandWithThePathsAsArguments) {
  // Quotes, spaces, "$(...)" and a leading dash stay plain characters.
  const fs::path bundle = root_.path() / "apps" / "-W $(touch pwned) 'q\" `x`";
  fs::rename(bundle_, bundle);
  install_pkexec(0);
  use_path(true);
  auto result = replace_without_permission(fresh_, bundle);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(bundle / "new.txt"), "new");
  EXPECT_EQ(parent_listing(), (std::vector<std::string>{bundle.filename().string(),
                                                        bundle.filename().string() + "/new.txt"}));
  EXPECT_FALSE(fs::exists(fresh_));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(root_.path() / "apps" / "pwned"));
  const std::string args = read_file(tools_.path() / "args");
  EXPECT_TRUE(args.starts_with("/bin/sh\n-c\n")) << args;
  EXPECT_NE(args.find("\n" + bundle.string() + "\n" + fresh_.string() + "\n"), std::string::npos) << args;
}

TEST_F(AdministratorRoute, DeclinedOrMissingLeavesTheOldFolder) {
  for (int status : {126, 127, -1}) {  // dismissed, not authorised, no pkexec at all
    if (status >= 0) install_pkexec(status);
    use_path(status >= 0);
    auto result = replace_without_permission(fresh_, bundle_);
    ASSERT_FALSE(result) << status;
    EXPECT_EQ(result.error(), "Failed to move the new app into place") << status;
    EXPECT_EQ(parent_listing(), (std::vector<std::string>{"Wendle.app", "Wendle.app/old.txt"})) << status;
    EXPECT_EQ(read_file(fresh_ / "new.txt"), "new") << status;
  }
}

}  // namespace
}  // namespace wendle::updates
