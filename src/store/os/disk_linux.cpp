#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/os/disk.h"

namespace wendle::os {

int flush_to_disk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int reserve_space(int fd, std::uint64_t size) {
  if (size == 0) return 0;
  const int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  // Some file systems cannot reserve ahead; the write then finds out itself.
  return rc == EOPNOTSUPP || rc == EINVAL ? 0 : rc;
}

std::int64_t modified_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace wendle::os
