// Giving memory back to the system.
#pragma once

namespace wendle::platform {

// Returns memory the allocator holds free, such as what a finished
// background task left in its thread's heap, to the system. Safe to call
// from any thread at any time; it only costs a moment of the allocator's
// time.
void release_free_memory();

// Makes every thread of the process allocate from the one main heap. The
// memo list is read on a worker and lives on after that worker ends; in a
// thread's heap of its own it would also keep that heap's spare room (a
// megabyte at 10,000 memos) for the rest of the run. Call it before any
// thread starts.
void share_one_heap();

// Lets go of the pages that the update check's own libraries (HTTP, TLS,
// signature and archive code) keep mapped once no check runs: their code
// and read-only data, which the system reads back from the files if a later
// check runs that code again. Pages the process changed (relocations,
// variables) stay. It reads the process's mapping list and page map: call
// it from a worker thread.
void release_update_libraries();

}  // namespace wendle::platform
