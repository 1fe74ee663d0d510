// The two calls through which the store makes its writes last. How strongly
// a system can force data to stable storage, and whether it can reserve room
// for a file ahead of writing it, differs between systems, so each system
// brings its own file (chosen by the build).
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace wendle::os {

// Forces what was written through `fd` (a file or a folder) to stable
// storage. 0, or the errno value of the failure.
int flush_to_disk(int fd);

// The rule behind flush_to_disk where a system has a stronger flush than
// fsync: `full_flush` first, and `plain_flush` only when the file system
// does not offer the full one (ENOTSUP, EINVAL or ENOTTY). Any other error
// of the full flush, EIO above all, means the data may not have reached the
// disk: it is the result, and the save fails. Both calls return 0 or an
// errno value. Kept apart from the system's files so that it can be tested
// everywhere.
int flush_with_fallback(int fd, int (*full_flush)(int), int (*plain_flush)(int));

// Makes sure the file open as `fd` has room for `size` bytes before any of
// them is written, so that a full disk fails here. 0 when the room is there
// or the system cannot reserve it ahead; otherwise the errno value.
int reserve_space(int fd, std::uint64_t size);

// The last modification time of `st` in nanoseconds since the epoch; each
// system names the field differently.
std::int64_t modified_ns(const struct stat& st);

}  // namespace wendle::os
