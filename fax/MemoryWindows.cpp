#include <windows.h>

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

}  // namespace fax
