#include <malloc/malloc.h>

#include "platform/memory.h"

namespace wendle::platform {

void release_free_memory() { malloc_zone_pressure_relief(nullptr, 0); }

void share_one_heap() {
  // The system allocator's zones are not per thread: nothing to do.
}

// The system libraries live in the shared cache, mapped by every process
// alike: nothing of them is this process's own to let go.
void release_update_libraries() {}

}  // namespace wendle::platform
