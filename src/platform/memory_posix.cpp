/*
 * Takes blocks as private anonymous mappings, which the kernel zeroes, and returns them with
 * munmap.
 */
#include <sys/mman.h>

#include "memory_pages.h"

namespace orvane::platform {

void* MapPages(std::size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null.
  if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(memory, bytes, MADV_HUGEPAGE);  // fewer faults; only a hint
#endif
  return memory;
}

void UnmapPages(void* pages, std::size_t bytes) { ::munmap(pages, bytes); }

}  // namespace orvane::platform
