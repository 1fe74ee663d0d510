// Giving memory back to the system.
#pragma once

namespace wendle::platform {

// Returns memory the allocator holds free, such as what a finished
// background task left in its thread's heap, to the system. Safe to call
// from any thread at any time; it only costs a moment of the allocator's
// time.
void release_free_memory();

// Lets go of the pages that the update check's own libraries (HTTP, TLS,
// signature and archive code) keep mapped once no check runs: their code
// and read-only data, which the system reads back from the files if a later
// check runs that code again. Pages the process changed (relocations,
// variables) stay. It reads the process's mapping list and page map: call
// it from a worker thread.
void release_update_libraries();

}  // namespace wendle::platform
