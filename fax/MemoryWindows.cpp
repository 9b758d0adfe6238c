#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include <new>

#include "fax/Memory.h"

namespace fax {

PageRun MapPages(std::size_t size, std::size_t) {
    // Windows places a run on its own 64 KiB boundary; large pages need a
    // privilege users lack, so plain pages.
    void* start = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (start == nullptr) {
        throw std::bad_alloc();
    }
    return PageRun{start, size, false};
}

void ReleasePages(const PageRun& run) noexcept {
    ::VirtualFree(run.start, 0, MEM_RELEASE);
}

void SecureZero(void* bytes, std::size_t size) noexcept {
    ::SecureZeroMemory(bytes, size);
}

std::size_t UsableProcessors() noexcept {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) {
        return 1;
    }
    return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
}

}  // namespace fax
