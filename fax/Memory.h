#pragma once
// Memory straight from the system, wiping it, and the processors to work
// it with. The system's calls stay in the backends (MemoryPosix.cpp,
// MemoryWindows.cpp).

#include <cstddef>

namespace fax {

/// A run of pages of its own, outside the heap.
struct PageRun {
    void* start = nullptr;
    std::size_t size = 0;    ///< what to hand back to ReleasePages
    bool hugePages = false;  ///< advised for transparent huge pages
};

/// At least `size` bytes of fresh pages, aligned to `alignment` where the
/// system lets a program choose, and advised for huge pages where it has
/// them. Throws std::bad_alloc when the memory cannot be had.
PageRun MapPages(std::size_t size, std::size_t alignment);

/// Gives a run from MapPages back.
void ReleasePages(const PageRun& run) noexcept;

/// Overwrites the bytes with zeros in a way the compiler cannot drop.
void SecureZero(void* bytes, std::size_t size) noexcept;

/// How many processors this process may run on (its affinity, which
/// std::thread::hardware_concurrency does not see); at least 1.
std::size_t UsableProcessors() noexcept;

}  // namespace fax
