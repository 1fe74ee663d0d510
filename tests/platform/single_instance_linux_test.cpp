#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/single_instance.h"
#include "support/test_app.h"

extern char** environ;

namespace wendle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Waits a little for a count that another thread raises.
bool reaches(const std::atomic<int>& count, int expected) {
  for (int i = 0; i < 200 && count.load() < expected; ++i) std::this_thread::sleep_for(10ms);
  return count.load() == expected;
}

std::unique_ptr<RunningCopy> claim_ok(const fs::path& folder) {
  auto claimed = RunningCopy::claim(folder);
  EXPECT_TRUE(claimed.has_value()) << (claimed ? "" : claimed.error());
  return claimed ? std::move(*claimed) : nullptr;
}

// Connects to the running copy's socket, says `text` and returns what it answers.
std::string talk(const fs::path& folder, const std::string& text) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (folder / "raise.sock").string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (!text.empty()) {
    EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  ::shutdown(fd, SHUT_WR);
  timeval tv{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buffer[64];
  ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

TEST(SingleInstanceFolder, PrefersTheRuntimeFolderAndFallsBackToTheHomeCache) {
  const std::optional<fs::path> home = fs::path("/home/kim");
  struct Case {
    const char* runtime_dir;
    std::optional<fs::path> home;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"/run/user/1000", home, fs::path("/run/user/1000/io.wendle.app")},
      {"", home, fs::path("/home/kim/.cache/io.wendle.app")},
      {"run/user/1000", home, fs::path("/home/kim/.cache/io.wendle.app")},  // relative: ignored
      {"/run/user/1000", std::nullopt, fs::path("/run/user/1000/io.wendle.app")},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(single_instance_folder(c.runtime_dir, c.home, "io.wendle.app"), c.expected) << c.runtime_dir;
  }
}

TEST(RunningCopy, ALaterStartFindsTheRunningCopyAndRaisesIt) {
  test::TempDir temp;
  const fs::path folder = temp.path() / "runtime" / "io.wendle.app";
  auto first = claim_ok(folder);
  ASSERT_TRUE(first);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "instance.lock"), 0600u);
  EXPECT_EQ(mode_of(folder / "raise.sock") & 0777, 0600u);
  std::atomic<int> raised{0};
  first->serve([&] { ++raised; });

  auto second = RunningCopy::claim(folder);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, nullptr);
  EXPECT_TRUE(RunningCopy::ask_to_raise(folder));
  EXPECT_TRUE(reaches(raised, 1));
  EXPECT_TRUE(RunningCopy::ask_to_raise(folder));
  EXPECT_TRUE(reaches(raised, 2));

  // Once the first copy ends, the next start is the running copy.
  first.reset();
  EXPECT_FALSE(fs::exists(folder / "raise.sock"));
  EXPECT_FALSE(RunningCopy::ask_to_raise(folder, 100ms));
  auto third = claim_ok(folder);
  EXPECT_TRUE(third);
  EXPECT_EQ(raised.load(), 2);
}

TEST(RunningCopy, AnswersOnlyTheFixedRaiseLine) {
  test::TempDir temp;
  const fs::path folder = temp.path() / "io.wendle.app";
  auto running = claim_ok(folder);
  ASSERT_TRUE(running);
  std::atomic<int> raised{0};
  running->serve([&] { ++raised; });

  const std::string ignored[] = {"", "raise", "RAISE\n", "raise \n", "raise\nraise\n", "raise\n\n",
                                 std::string(4096, 'x'), std::string("rai\0se\n", 7)};
  for (const auto& text : ignored) {
    EXPECT_EQ(talk(folder, text), "") << text.size() << " bytes";
  }
  EXPECT_EQ(raised.load(), 0);

  // A peer that connects and never speaks holds the listener up only briefly.
  int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (folder / "raise.sock").c_str());
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(RunningCopy::ask_to_raise(folder));
  ::close(silent);
  EXPECT_EQ(talk(folder, "raise\n"), "ok\n");
  EXPECT_TRUE(reaches(raised, 2));
}

TEST(RunningCopy, ACopyThatWasKilledLeavesNothingThatBlocks) {
  test::TempDir temp;
  const fs::path folder = temp.path() / "io.wendle.app";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto claimed = RunningCopy::claim(folder);
    if (claimed && *claimed) ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not claim";
  ASSERT_TRUE(fs::exists(folder / "raise.sock"));  // left behind

  auto next = claim_ok(folder);
  ASSERT_TRUE(next);
  std::atomic<int> raised{0};
  next->serve([&] { ++raised; });
  EXPECT_TRUE(RunningCopy::ask_to_raise(folder));
  EXPECT_TRUE(reaches(raised, 1));
}

TEST(RunningCopy, ReleasingLetsTheNextCopyStartWhileThisOneEnds) {
  test::TempDir temp;
  const fs::path folder = temp.path() / "io.wendle.app";
  auto old = claim_ok(folder);
  ASSERT_TRUE(old);
  old->serve([] {});
  // A program started from here (as a restart starts the new copy) must
  // not inherit the lock.
  pid_t sleeper = 0;
  const char* argv[] = {"sleep", "30", nullptr};
  ASSERT_EQ(::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  old->release();
  old->release();
  auto next = RunningCopy::claim(folder);
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_NE(*next, nullptr);
}

TEST(RunningCopy, RefusesAFolderItCannotKeepPrivate) {
  test::TempDir temp;
  const fs::path real = temp.path() / "real";
  fs::create_directories(real);
  fs::create_symlink(real, temp.path() / "link");
  std::FILE* f = std::fopen((temp.path() / "file").c_str(), "w");
  std::fclose(f);
  const fs::path refused[] = {temp.path() / "link", temp.path() / "file",
                              temp.path() / std::string(120, 'x')};  // socket path too long
  for (const auto& folder : refused) {
    auto claimed = RunningCopy::claim(folder);
    EXPECT_FALSE(claimed.has_value()) << folder;
  }
  EXPECT_FALSE(fs::exists(real / "instance.lock"));

  // A folder of ours that others may enter is closed to them.
  fs::permissions(real, fs::perms(0755));
  EXPECT_TRUE(claim_ok(real));
  EXPECT_EQ(mode_of(real), 0700u);

  if (::geteuid() == 0) {
    const fs::path foreign = temp.path() / "foreign";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(RunningCopy::claim(foreign).has_value());
  }
}

}  // namespace
}  // namespace wendle::platform
