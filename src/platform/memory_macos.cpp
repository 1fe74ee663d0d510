#include <malloc/malloc.h>

#include "platform/memory.h"

namespace wendle::platform {

void release_free_memory() { malloc_zone_pressure_relief(nullptr, 0); }

}  // namespace wendle::platform
