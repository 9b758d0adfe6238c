#pragma once
// A heap copy of exactly the given bytes, so that AddressSanitizer reports a
// read or write one byte past them. Parts of it can be fenced off as well.

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace fuzzharness {

class ExactBuffer {
  public:
    explicit ExactBuffer(std::string_view bytes)
        : size_(bytes.size()), data_(std::make_unique<char[]>(bytes.size())) {
        if (size_ > 0) {
            std::memcpy(data_.get(), bytes.data(), size_);
        }
    }
    explicit ExactBuffer(std::size_t size) : size_(size), data_(std::make_unique<char[]>(size)) {}
    ExactBuffer(const ExactBuffer&) = delete;
    ExactBuffer& operator=(const ExactBuffer&) = delete;
    ~ExactBuffer() { ASAN_UNPOISON_MEMORY_REGION(data_.get(), size_); }

    char* Data() { return data_.get(); }
    std::string_view View() const { return {data_.get(), size_}; }

    /// Makes every byte from `from` on unreadable (a no-op without ASan).
    void FenceFrom(std::size_t from) {
        if (from < size_) {
            ASAN_POISON_MEMORY_REGION(data_.get() + from, size_ - from);
        }
    }

  private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

}  // namespace fuzzharness
