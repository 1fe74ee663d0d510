// Giving memory back to the system.
#pragma once

namespace wendle::platform {

// Returns memory the allocator holds free, such as what a finished
// background task left in its thread's heap, to the system. Safe to call
// from any thread at any time; it only costs a moment of the allocator's
// time.
void release_free_memory();

}  // namespace wendle::platform
