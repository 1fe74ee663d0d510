// Stand-in (see README.md) for <malloc/malloc.h>.
#pragma once

#include <cstddef>

extern "C" {
typedef struct _malloc_zone_t malloc_zone_t;
size_t malloc_zone_pressure_relief(malloc_zone_t* zone, size_t goal);
}
