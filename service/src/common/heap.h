#pragma once
// How the service's allocator keeps and gives back memory. Between calls that follow each other, the
// memory of a large reply stays in the heaps, so that the next reply does not fault every page in
// again; once the work is done and the client has gone quiet, it goes back to the system.

namespace zorva {

// Sets the allocator's thresholds; called once when the server starts, before any thread is made.
void keep_freed_memory_for_replies();

// Gives the free memory of every heap back to the system, the free top of the calling thread's own
// heap included. Call it from the thread that did the work.
void hand_back_free_memory();

}  // namespace zorva
