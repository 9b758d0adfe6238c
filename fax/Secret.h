#pragma once
// A secret (a password, a digest, text that holds one) that leaves no copy of
// itself behind in memory and cannot be printed by accident.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace fax {

/// Bytes that are wiped, in the whole capacity of their buffer, whenever they
/// are given up: on destruction, on assignment (before the new value goes in)
/// and on a move (the source). That includes a short value kept inside the
/// object itself, which a secure allocator would miss. It has no stream
/// output; gtest prints it as "<secret>". Comparisons take the same time
/// whatever the bytes are.
class Secret {
  public:
    Secret() noexcept = default;
    explicit Secret(std::string_view value);
    /// Takes over the string's buffer; the argument is left wiped and empty.
    explicit Secret(std::string&& value) noexcept;
    /// `a` followed by `b`, built in one buffer, so no partial copy is left.
    static Secret Joined(std::string_view a, std::string_view b);
    /// `size` zero bytes, to be filled through Data().
    static Secret OfSize(std::size_t size);

    Secret(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(const Secret& other);
    Secret& operator=(Secret&& other) noexcept;
    /// Wipes the old value, then copies `value` in.
    Secret& operator=(std::string_view value);
    ~Secret();

    /// The bytes, for the one place that needs them. The view ends where a
    /// terminating zero follows, so CString() is the same bytes.
    std::string_view Reveal() const noexcept { return value_; }
    const char* CString() const noexcept { return value_.c_str(); }
    /// The bytes to fill after OfSize().
    char* Data() noexcept { return value_.data(); }

    std::size_t size() const noexcept { return value_.size(); }
    bool empty() const noexcept { return value_.empty(); }
    /// The size of the buffer that is wiped.
    std::size_t capacity() const noexcept { return value_.capacity(); }

    /// Wipes the whole buffer and empties the secret; the buffer is kept.
    void Clear() noexcept;

    friend bool operator==(const Secret& a, const Secret& b) noexcept;
    friend bool operator==(const Secret& a, std::string_view b) noexcept;
    /// For gtest: never the bytes.
    friend void PrintTo(const Secret& secret, std::ostream* out);
    friend std::ostream& operator<<(std::ostream& out, const Secret& secret) = delete;

  private:
    std::string value_;
};

/// True when a and b hold the same bytes. The time taken depends on the
/// lengths only, never on where the bytes differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b) noexcept;

}  // namespace fax
