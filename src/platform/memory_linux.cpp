#include <malloc.h>

#include "platform/memory.h"

namespace wendle::platform {

// glibc keeps a heap per thread and does not hand back freed pages in the
// middle of one by itself.
void release_free_memory() { malloc_trim(0); }

}  // namespace wendle::platform
