#pragma once

// The process heap: the C runtime's heap, glibc's malloc, which stands for the Windows process heap
// behind the runtime's malloc.

#include <cstddef>
#include <cstdlib>

namespace Ostrel::Host {

// Inline: these sit on the allocator's hot path. heapAllocate answers null when the heap is
// exhausted.
inline void* heapAllocate(size_t size) { return std::malloc(size); }
inline void heapFree(void* block) { std::free(block); }

} // namespace Ostrel::Host
