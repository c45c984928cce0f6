#include "lib/heap_retention.h"

#include <malloc.h>

namespace lib {
namespace {

// Blocks up to this size come from the heap, where a freed block is used
// again, instead of being mapped and unmapped each time (glibc's largest
// accepted value on 64-bit systems).
constexpr int mmap_threshold = 32 * 1024 * 1024;
// Free memory at the top of a heap is handed back only beyond this much.
constexpr int trim_threshold = 512 * 1024 * 1024;

}  // namespace

void retain_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, mmap_threshold);
  mallopt(M_TRIM_THRESHOLD, trim_threshold);
}

}  // namespace lib
