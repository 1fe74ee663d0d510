#include <unistd.h>

#include <cerrno>

#include "store/os/disk.h"

namespace wendle::os {

int flush_to_disk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

// No reservation ahead here: the write itself reports a full disk.
int reserve_space(int, std::uint64_t) { return 0; }

}  // namespace wendle::os
