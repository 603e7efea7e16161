// Large pixel blocks that keep their memory between images.
//
// Touching freshly mapped memory costs a page fault per page, and for a
// 24-megapixel photo that costs as much as decoding it. Blocks released here
// are kept (a few at most) and handed out again to the next request that
// fits, so a series of same-sized photos faults its buffers in only once.
// New blocks ask the kernel for transparent huge pages where it offers them.
#pragma once

#include <cstddef>

namespace orvane::platform {

/// Smallest request served from kept blocks; smaller ones use plain malloc.
inline constexpr std::size_t kLargeBlockThreshold = 1U << 20;

/// A block of at least `bytes` bytes, or null when memory runs out. The
/// contents are undefined. Release it with ReleaseLargeBlock.
void* AllocateLargeBlock(std::size_t bytes);

/// Releases a block from AllocateLargeBlock (null is allowed); it may be
/// kept for reuse.
void ReleaseLargeBlock(void* block);

/// Gives every kept block back to the system.
void TrimLargeBlocks();

}  // namespace orvane::platform
