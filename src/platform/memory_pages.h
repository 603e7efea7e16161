// Pages of memory straight from the system, for large pixel blocks. Private
// to src/platform.
#pragma once

#include <cstddef>

namespace orvane::platform {

/// `bytes` (a whole number of 2 MiB) of fresh, zeroed, readable and writable
/// memory, or null.
void* MapPages(std::size_t bytes);

/// Gives back the pages of a MapPages call of `bytes`.
void UnmapPages(void* pages, std::size_t bytes);

}  // namespace orvane::platform
