#pragma once
// The bytes of one document, read whole before a send: memory that is not
// filled before the read fills it and, for large documents, sits on 2 MiB
// pages, since touching fresh 4 KiB pages costs more than the send itself.

#include <cstddef>
#include <string_view>

namespace fax {

class DocumentBuffer {
  public:
    /// Documents from this size on get their own mapping on huge pages.
    static constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;

    /// An empty buffer.
    DocumentBuffer() noexcept = default;
    /// Room for `size` bytes, left as the system hands it out (not filled).
    /// From kHugePage on: a private mapping aligned to 2 MiB and advised for
    /// transparent huge pages where the system has them, plain pages
    /// otherwise. Throws std::bad_alloc when the memory cannot be had.
    explicit DocumentBuffer(std::size_t size);
    DocumentBuffer(DocumentBuffer&& other) noexcept;
    DocumentBuffer& operator=(DocumentBuffer&& other) noexcept;
    DocumentBuffer(const DocumentBuffer&) = delete;
    DocumentBuffer& operator=(const DocumentBuffer&) = delete;
    ~DocumentBuffer();

    char* Data() noexcept { return data_; }
    const char* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }
    std::string_view View() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return View(); }

    /// Ends the buffer after its first `size` bytes (no more than Size());
    /// the memory stays held until the buffer goes.
    void Truncate(std::size_t size) noexcept;
    /// Whether the buffer was advised for huge pages (false also where the
    /// system refused the advice: it then runs on plain pages).
    bool HugePagesAdvised() const noexcept { return hugeAdvised_; }

  private:
    void Release() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // set when the bytes live in a mapping of their own
    std::size_t mappingSize_ = 0;
    bool hugeAdvised_ = false;
};

}  // namespace fax
