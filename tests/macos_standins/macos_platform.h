// Stand-in (see README.md): what macOS's own C headers add to the ones the
// Linux build also has. Forced into every file of the macOS pass.
#pragma once

// <fcntl.h>
#define F_FULLFSYNC 51
#define F_BARRIERFSYNC 85

// <sys/stat.h>: macOS names the modification time st_mtimespec; glibc's
// struct stat has the same timespec as st_mtim.
#define st_mtimespec st_mtim
