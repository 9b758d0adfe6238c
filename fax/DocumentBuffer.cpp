/*
 * Keeps a document's bytes in one of two kinds of memory chosen by size: the heap below kHugePage,
 * pages from MapPages from there on. A non-null mapping_ marks the second kind, and Release goes
 * by it to give the memory back the right way. Moves empty the source, so the memory has one
 * owner.
 */
#include "fax/DocumentBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "fax/Memory.h"

namespace fax {

DocumentBuffer::DocumentBuffer(std::size_t size) : size_(size) {
    // No memory is taken for size 0: data_ stays null and View is empty.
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
    const PageRun run = MapPages(size, kHugePage);
    mapping_ = run.start;
    mappingSize_ = run.size;
    data_ = static_cast<char*>(mapping_);
    hugeAdvised_ = run.hugePages;
}

DocumentBuffer::DocumentBuffer(DocumentBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      hugeAdvised_(std::exchange(other.hugeAdvised_, false)) {}

DocumentBuffer& DocumentBuffer::operator=(DocumentBuffer&& other) noexcept {
    // Without this check a self-move would free the memory it is about to keep.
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
    // A larger size is ignored. mappingSize_ is left alone because Release must hand back the
    // whole run.
    if (size < size_) {
        size_ = size;
    }
}

void DocumentBuffer::Release() noexcept {
    if (mapping_ != nullptr) {
        ReleasePages(PageRun{mapping_, mappingSize_, hugeAdvised_});
    } else {
        // An empty or moved-from buffer gets here with a null data_, which free ignores.
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    mapping_ = nullptr;
    mappingSize_ = 0;
    hugeAdvised_ = false;
}

}  // namespace fax
