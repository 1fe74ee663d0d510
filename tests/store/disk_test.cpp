#include "store/os/disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace wendle::os {
namespace {

// Stand-in flushes: each answers its configured errno and records the call.
struct Flushes {
  static inline int full_result = 0;
  static inline int plain_result = 0;
  static inline std::vector<std::string> calls;
  static int full(int) {
    calls.push_back("full");
    return full_result;
  }
  static int plain(int) {
    calls.push_back("plain");
    return plain_result;
  }
};

TEST(Disk, PlainFlushOnlyWhereTheFullOneIsNotOffered) {
  struct Case {
    int full, plain;
    std::vector<std::string> calls;
    int result;
  };
  const std::vector<std::string> full_only = {"full"}, both = {"full", "plain"};
  const Case cases[] = {
      {0, 0, full_only, 0},
      // Not offered by this file system: fsync is the most there is.
      {ENOTSUP, 0, both, 0},
      {EINVAL, 0, both, 0},
      {ENOTTY, 0, both, 0},
      {ENOTSUP, EIO, both, EIO},
      // The flush was tried and failed: the data may not be on the disk.
      {EIO, 0, full_only, EIO},
      {ENOSPC, 0, full_only, ENOSPC},
      {EBADF, 0, full_only, EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("full flush: ") + (c.full ? std::strerror(c.full) : "ok"));
    Flushes::full_result = c.full;
    Flushes::plain_result = c.plain;
    Flushes::calls.clear();
    EXPECT_EQ(flush_with_fallback(3, &Flushes::full, &Flushes::plain), c.result);
    EXPECT_EQ(Flushes::calls, c.calls);
  }
}

}  // namespace
}  // namespace wendle::os
