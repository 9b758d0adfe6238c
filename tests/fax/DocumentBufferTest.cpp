// The document buffer: every size holds its bytes, large ones sit on 2 MiB
// boundaries advised for huge pages, and the memory goes back on every path.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "fax/DocumentBuffer.h"

namespace {

using fax::DocumentBuffer;
constexpr std::size_t kMiB = 1024 * 1024;

// Whether any page of [address, address + size) is still mapped.
bool Mapped(const void* address, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounded down to the start of its page, because mincore refuses an address that is not
    // page-aligned.
    const auto start = reinterpret_cast<std::uintptr_t>(address) / page * page;
    std::vector<unsigned char> pages((size + page - 1) / page + 1);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        unsigned char one = 0;
        // mincore is asked about one page at a time because it fails for a whole range as soon as
        // one page in it is unmapped, which would hide pages that are still there.
        if (::mincore(reinterpret_cast<void*>(start + i * page), page, &one) == 0) {
            return true;
        }
        EXPECT_EQ(errno, ENOMEM);
    }
    return false;
}

// The transparent huge page mode in brackets, e.g. "madvise"; empty without them.
std::string HugePageMode() {
    // If the file cannot be opened, getline leaves the line empty, no bracket is found and the
    // result is "". For "always [madvise] never" the brackets are at 7 and 15, so substr(8, 7)
    // gives "madvise".
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(in, line);
    const auto open = line.find('[');
    const auto close = line.find(']');
    return open == std::string::npos || close == std::string::npos
               ? ""
               : line.substr(open + 1, close - open - 1);
}

TEST(DocumentBuffer, EverySizeHoldsItsBytes) {
    const std::string mode = HugePageMode();
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{4097}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 9 * kMiB + 7}) {
        SCOPED_TRACE(size);
        DocumentBuffer buffer(size);
        ASSERT_EQ(buffer.Size(), size);
        ASSERT_NE(buffer.Data(), nullptr);
        for (std::size_t i = 0; i < size; ++i) {
            // i * 7 alone repeats every 256 bytes, so each page would look the same. Adding i /
            // 4096 shifts the pattern by one per 4096 bytes (byte 0 holds 0, byte 4096 holds 1),
            // which exposes pages that alias each other.
            buffer.Data()[i] = static_cast<char>(i * 7 + i / 4096);
        }
        // Mismatches are counted and checked once, so a broken buffer gives one failure and not
        // millions.
        std::size_t wrong = 0;
        const std::string_view view = buffer;
        for (std::size_t i = 0; i < size; ++i) {
            wrong += view[i] != static_cast<char>(i * 7 + i / 4096) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        // Alignment and advice are expected from kHugePage upwards only. Even then
        // HugePagesAdvised must be false when the system's mode is "never" or cannot be read.
        if (size >= DocumentBuffer::kHugePage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % DocumentBuffer::kHugePage,
                      0u);
            EXPECT_EQ(buffer.HugePagesAdvised(), mode == "madvise" || mode == "always");
        } else {
            EXPECT_FALSE(buffer.HugePagesAdvised());
        }
    }
    EXPECT_EQ(DocumentBuffer(0).Size(), 0u);
    EXPECT_TRUE(DocumentBuffer().View().empty());
}

// Asking for 90 after 40 is ignored: the size stays 40 although the buffer once held 100.
TEST(DocumentBuffer, TruncateOnlyShortens) {
    DocumentBuffer buffer(100);
    buffer.Truncate(40);
    EXPECT_EQ(buffer.Size(), 40u);
    buffer.Truncate(90);
    EXPECT_EQ(buffer.Size(), 40u);
}

TEST(DocumentBuffer, MappingGoesBackWhenDestroyedMovedOrReplaced) {
    const std::size_t size = 5 * kMiB;
    const void* first = nullptr;
    {
        DocumentBuffer buffer(size);
        first = buffer.Data();
        ASSERT_TRUE(Mapped(first, size));
        // The move hands over the mapping itself: same address, still mapped, and the source
        // reports size 0.
        DocumentBuffer moved(std::move(buffer));
        EXPECT_EQ(buffer.Size(), 0u);  // NOLINT: the moved-from state is part of the contract
        EXPECT_EQ(moved.Data(), first);
        EXPECT_TRUE(Mapped(first, size));

        DocumentBuffer other(size);
        // Remembered before the assignment, since afterwards other.Data() returns `first` and the
        // old address could no longer be checked.
        const void* second = other.Data();
        other = std::move(moved);  // the old mapping of `other` goes now
        EXPECT_FALSE(Mapped(second, size));
        EXPECT_EQ(other.Data(), first);
    }
    // By now the mapping has passed through three buffers, and the last owner has released it at
    // the end of the scope.
    EXPECT_FALSE(Mapped(first, size));
}

// Rounding SIZE_MAX - 1 up to a page would wrap round to zero, so a careless size calculation
// could appear to succeed. SIZE_MAX / 2 does not wrap but is more than the address space can give.
TEST(DocumentBuffer, MemoryThatCannotBeHadIsBadAlloc) {
    EXPECT_THROW(DocumentBuffer(SIZE_MAX - 1), std::bad_alloc);
    EXPECT_THROW(DocumentBuffer(SIZE_MAX / 2), std::bad_alloc);
}

}  // namespace
