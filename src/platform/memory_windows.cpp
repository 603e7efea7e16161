#include <windows.h>

#include "memory_pages.h"

namespace orvane::platform {

// Large pages would need a privilege that ordinary accounts lack: the
// usual pages.
void* MapPages(std::size_t bytes) {
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapPages(void* pages, std::size_t) { ::VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace orvane::platform
