/*
 * Provides malloc-style functions whose blocks are wiped before they are given back. Every
 * allocation goes through Malloc, which stores the requested size in front of the caller's part,
 * and Free reads it back to know how much to clear. Pointers from here must therefore come back to
 * Free or Realloc here, never to the system's free directly.
 */
#include "fax/ProcessHardening.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fax/Memory.h"

namespace fax {
namespace wiped {
namespace {

// The header keeps the caller's part as aligned as malloc's own blocks.
constexpr std::size_t kHeader = alignof(std::max_align_t);
// The stored size has to fit in the header, or it would run into the caller's bytes.
static_assert(kHeader >= sizeof(std::size_t));

unsigned char* BlockOf(const void* pointer) {
    return const_cast<unsigned char*>(static_cast<const unsigned char*>(pointer)) - kHeader;
}

}  // namespace

void ReleaseToSystem(void* block, std::size_t) noexcept {
    std::free(block);
}

void* Malloc(std::size_t size) noexcept {
    // Without this test the sum could wrap round and yield a block far smaller than the caller
    // asked for.
    if (size > SIZE_MAX - kHeader) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        return nullptr;
    }
    // The size stored is the one requested, without the header.
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
}

void* Calloc(std::size_t count, std::size_t size) noexcept {
    // A zero size is tested first because the division needs it nonzero.
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    void* pointer = Malloc(count * size);
    if (pointer != nullptr) {
        std::memset(pointer, 0, count * size);
    }
    return pointer;
}

char* Strdup(const char* text) noexcept {
    const std::size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(Malloc(length));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
    }
    return copy;
}

std::size_t UsableSize(const void* pointer) noexcept {
    std::size_t size = 0;
    std::memcpy(&size, BlockOf(pointer), sizeof size);
    return size;
}

void* Realloc(void* pointer, std::size_t size, ReleaseFn release) noexcept {
    if (pointer == nullptr) {
        return Malloc(size);
    }
    // The system's realloc may move the block and free the old one unwiped.
    void* grown = Malloc(size);
    if (grown == nullptr) {
        return nullptr;  // the old block stays the caller's, as with realloc
    }
    // Shrinking 100 bytes to 40 copies 40; growing 40 to 100 also copies 40 and leaves the rest
    // uninitialised.
    std::memcpy(grown, pointer, std::min(size, UsableSize(pointer)));
    Free(pointer, release);
    return grown;
}

void Free(void* pointer, ReleaseFn release) noexcept {
    if (pointer == nullptr) {
        return;
    }
    unsigned char* block = BlockOf(pointer);
    // The length must be worked out before the wipe, which clears the stored size too.
    const std::size_t blockSize = UsableSize(pointer) + kHeader;
    SecureZero(block, blockSize);
    release(block, blockSize);
}

}  // namespace wiped

}  // namespace fax
