#include <sched.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "fax/Memory.h"

namespace fax {

PageRun MapPages(std::size_t size, std::size_t alignment) {
    // Whole aligned units, and one more to slide the start to a boundary;
    // the slack at both ends is given back at once.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (rounded < size || rounded > SIZE_MAX - alignment) {
        throw std::bad_alloc();
    }
    const std::size_t asked = rounded + alignment;
    void* raw = ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
    const std::size_t before = aligned - start;
    const std::size_t after = asked - before - rounded;
    if (before > 0) {
        ::munmap(raw, before);
    }
    if (after > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + rounded), after);
    }
    PageRun run{reinterpret_cast<void*>(aligned), rounded, false};
#ifdef MADV_HUGEPAGE
    // Refused where the kernel has no transparent huge pages: plain pages then.
    run.hugePages = ::madvise(run.start, run.size, MADV_HUGEPAGE) == 0;
#endif
    return run;
}

void ReleasePages(const PageRun& run) noexcept {
    ::munmap(run.start, run.size);
}

void SecureZero(void* bytes, std::size_t size) noexcept {
    ::explicit_bzero(bytes, size);
}

std::size_t UsableProcessors() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<std::size_t>(count) : 1;
}

}  // namespace fax
