// The blocks kept for reuse; the pages themselves come from the system
// (memory_posix.cpp, memory_windows.cpp).
#include "platform/memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "memory_pages.h"

namespace orvane::platform {
namespace {

// Every block starts with this header; the caller gets the bytes after it.
// Its alignment is malloc's, which also serves the small blocks.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  std::size_t capacity;  ///< usable bytes after the header
  std::size_t mapped;    ///< bytes mapped in all (0: from malloc)
};

constexpr std::size_t kMaxKeptBlocks = 6;
constexpr std::size_t kHugePage = 2U << 20;

std::mutex g_mutex;
std::vector<BlockHeader*> g_kept;  // released blocks, kept for reuse

void Unmap(BlockHeader* header) {
  if (header->mapped == 0) {
    std::free(header);
  } else {
    UnmapPages(header, header->mapped);
  }
}

BlockHeader* MapBlock(std::size_t bytes) {
  if (bytes > SIZE_MAX - sizeof(BlockHeader) - kHugePage) return nullptr;
  const std::size_t mapped = (bytes + sizeof(BlockHeader) + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = MapPages(mapped);
  if (memory == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(memory);
  header->capacity = mapped - sizeof(BlockHeader);
  header->mapped = mapped;
  return header;
}

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes < kLargeBlockThreshold) {
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (header == nullptr) return nullptr;
    header->capacity = bytes;
    header->mapped = 0;
    return header + 1;
  }
  std::vector<BlockHeader*> unfit;
  BlockHeader* chosen = nullptr;
  {
    std::lock_guard lock(g_mutex);
    // The smallest kept block that is large enough.
    std::size_t best = g_kept.size();
    for (std::size_t i = 0; i < g_kept.size(); ++i) {
      if (g_kept[i]->capacity >= bytes &&
          (best == g_kept.size() || g_kept[i]->capacity < g_kept[best]->capacity)) {
        best = i;
      }
    }
    if (best < g_kept.size()) {
      chosen = g_kept[best];
      g_kept.erase(g_kept.begin() + static_cast<std::ptrdiff_t>(best));
    } else {
      // None fits: the kept blocks are of the wrong size for this series.
      unfit.swap(g_kept);
    }
  }
  for (BlockHeader* header : unfit) Unmap(header);
  if (chosen == nullptr) chosen = MapBlock(bytes);
  return chosen == nullptr ? nullptr : chosen + 1;
}

void ReleaseLargeBlock(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  if (header->mapped == 0) {
    std::free(header);
    return;
  }
  BlockHeader* evicted = nullptr;
  {
    std::lock_guard lock(g_mutex);
    if (g_kept.size() == kMaxKeptBlocks) {
      evicted = g_kept.front();
      g_kept.erase(g_kept.begin());
    }
    g_kept.push_back(header);
  }
  if (evicted != nullptr) Unmap(evicted);
}

void TrimLargeBlocks() {
  std::vector<BlockHeader*> kept;
  {
    std::lock_guard lock(g_mutex);
    kept.swap(g_kept);
  }
  for (BlockHeader* header : kept) Unmap(header);
}

}  // namespace orvane::platform
