#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/os/disk.h"

namespace wendle::os {

namespace {

int full_fsync(int fd) { return ::fcntl(fd, F_FULLFSYNC) == 0 ? 0 : errno; }
int plain_fsync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

}  // namespace

// fsync hands the data to the drive but leaves it in the drive's volatile
// cache, where a power cut loses it; F_FULLFSYNC makes the drive flush that
// cache too. Some file systems (network and FAT volumes, some folders)
// do not support F_FULLFSYNC: there fsync is the most on offer. A full
// flush that fails otherwise (EIO) fails the save, as fsync does on Linux.
int flush_to_disk(int fd) { return flush_with_fallback(fd, full_fsync, plain_fsync); }

// No reservation ahead here: the write itself reports a full disk.
int reserve_space(int, std::uint64_t) { return 0; }

std::int64_t modified_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtimespec.tv_sec) * 1'000'000'000 + st.st_mtimespec.tv_nsec;
}

}  // namespace wendle::os
