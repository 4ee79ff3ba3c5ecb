#include "common/heap.h"

#include <malloc.h>

#include <cstdlib>

namespace zorva {

namespace {
// A large reply is built in blocks of a few hundred KiB and freed once sent. Blocks under 16 MiB come
// from the heaps, and up to 32 MiB free per heap stays for the next request; larger results get their
// own mapping and give it back at once.
constexpr int kMmapThreshold = 16 * 1024 * 1024;
constexpr int kKeptFree = 32 * 1024 * 1024;
// While memory is handed back: a heap's free top above this goes back to the system on the next
// large free in that heap (the allocator's own default).
constexpr int kTrimmed = 128 * 1024;
// A free of this size reaches the check that trims the top of the heap it came from.
constexpr std::size_t kTrimProbe = 256 * 1024;
}  // namespace

void keep_freed_memory_for_replies() {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kKeptFree);
}

void hand_back_free_memory() {
  // malloc_trim alone left most of a large reply's memory with the heap of the thread that built it
  // (after three 100,000-row replies the service kept 17 MiB of 22; 9 with the step below). A thread's
  // heap also shrinks from its top when a large block is freed in it while its free top is above the
  // trim threshold: the threshold is lowered for a moment and one large block is taken from this
  // thread's heap and freed (through a volatile pointer, so that the pair is not optimised away).
  mallopt(M_TRIM_THRESHOLD, kTrimmed);
  void* volatile probe = std::malloc(kTrimProbe);
  std::free(probe);
  ::malloc_trim(0);
  mallopt(M_TRIM_THRESHOLD, kKeptFree);
}

}  // namespace zorva
