#pragma once
// Keeping the password and its digest out of core files and out of memory
// that libcurl gives back.

#include <cstddef>

namespace fax {

/// Makes the process not dumpable (no core file, no ptrace by other users'
/// programs) and sets its core size limit, soft and hard, to 0, so a crash
/// during a send writes no core holding the password or the digest, even
/// when the shell raised the limit. Call first thing in main(). Returns false
/// if either step was refused (the process carries on either way).
bool DisableCoreDumps() noexcept;

/// The block functions handed to libcurl (InitHttpTransport), open for tests. Each block carries
/// its size in a header in front of it, so a free knows how much to wipe.
/// `release` gives the whole block (header included) back: the system's
/// free in use, a checking function in tests.
namespace wiped {
using ReleaseFn = void (*)(void* block, std::size_t blockSize);
void ReleaseToSystem(void* block, std::size_t blockSize) noexcept;

void* Malloc(std::size_t size) noexcept;
void* Calloc(std::size_t count, std::size_t size) noexcept;
char* Strdup(const char* text) noexcept;
/// Never grows in place: the old block is copied, wiped and released.
void* Realloc(void* pointer, std::size_t size, ReleaseFn release = &ReleaseToSystem) noexcept;
/// Wipes the block (header included), then releases it. Null is ignored.
void Free(void* pointer, ReleaseFn release = &ReleaseToSystem) noexcept;
/// Bytes the caller may use in a block from Malloc, Calloc, Strdup or Realloc.
std::size_t UsableSize(const void* pointer) noexcept;
}  // namespace wiped

}  // namespace fax
