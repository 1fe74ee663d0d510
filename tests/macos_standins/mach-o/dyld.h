// Stand-in (see README.md) for <mach-o/dyld.h>.
#pragma once

#include <cstdint>

extern "C" int _NSGetExecutablePath(char* buf, uint32_t* bufsize);
