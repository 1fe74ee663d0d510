/*
 * Turns two caller-supplied flushes into one errno-style result.
 */
#include <cerrno>

#include "store/os/disk.h"

namespace wendle::os {

int flush_with_fallback(int fd, int (*full_flush)(int), int (*plain_flush)(int)) {
  const int err = full_flush(fd);
  if (err == ENOTSUP || err == EINVAL || err == ENOTTY) return plain_flush(fd);
  // Success (0) also leaves here, without a second flush.
  return err;
}

}  // namespace wendle::os
