#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/os/disk.h"

namespace wendle::os {

// fsync hands the data to the drive but leaves it in the drive's volatile
// cache, where a power cut loses it; F_FULLFSYNC makes the drive flush that
// cache too. Some file systems (network and FAT volumes, some folders)
// refuse F_FULLFSYNC: there fsync is the most on offer.
int flush_to_disk(int fd) {
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// No reservation ahead here: the write itself reports a full disk.
int reserve_space(int, std::uint64_t) { return 0; }

std::int64_t modified_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtimespec.tv_sec) * 1'000'000'000 + st.st_mtimespec.tv_nsec;
}

}  // namespace wendle::os
