#include "fax/DocumentBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace fax {

DocumentBuffer::DocumentBuffer(std::size_t size) : size_(size) {
    if (size == 0) {
        return;
    }
    if (size < kHugePage) {
        // Too small to fill even one huge page: the ordinary heap is cheaper.
        data_ = static_cast<char*>(std::malloc(size));
        if (data_ == nullptr) {
            throw std::bad_alloc();
        }
        return;
    }
    // Whole huge pages, and one more to slide the start to a 2 MiB boundary;
    // the slack at both ends is given back at once.
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < size || rounded > SIZE_MAX - kHugePage) {
        throw std::bad_alloc();
    }
    const std::size_t asked = rounded + kHugePage;
    void* raw = ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t before = aligned - start;
    const std::size_t after = asked - before - rounded;
    if (before > 0) {
        ::munmap(raw, before);
    }
    if (after > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + rounded), after);
    }
    mapping_ = reinterpret_cast<void*>(aligned);
    mappingSize_ = rounded;
    data_ = static_cast<char*>(mapping_);
#ifdef MADV_HUGEPAGE
    // Refused where the kernel has no transparent huge pages: plain pages then.
    hugeAdvised_ = ::madvise(mapping_, mappingSize_, MADV_HUGEPAGE) == 0;
#endif
}

DocumentBuffer::DocumentBuffer(DocumentBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      hugeAdvised_(std::exchange(other.hugeAdvised_, false)) {}

DocumentBuffer& DocumentBuffer::operator=(DocumentBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        hugeAdvised_ = std::exchange(other.hugeAdvised_, false);
    }
    return *this;
}

DocumentBuffer::~DocumentBuffer() {
    Release();
}

void DocumentBuffer::Truncate(std::size_t size) noexcept {
    if (size < size_) {
        size_ = size;
    }
}

void DocumentBuffer::Release() noexcept {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mappingSize_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    mapping_ = nullptr;
    mappingSize_ = 0;
    hugeAdvised_ = false;
}

}  // namespace fax
