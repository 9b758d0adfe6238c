#include "fax/Secret.h"

#include <ostream>

#include "fax/SecureWipe.h"

namespace fax {

Secret::Secret(std::string_view value) : value_(value) {}

Secret::Secret(std::string&& value) noexcept {
    // Moving a short string copies its bytes, which stay behind in `value`.
    value_ = std::move(value);
    SecureWipe(value);
}

Secret Secret::Joined(std::string_view a, std::string_view b) {
    Secret joined;
    // One buffer of the final size: appending never moves the bytes.
    joined.value_.reserve(a.size() + b.size());
    joined.value_.append(a).append(b);
    return joined;
}

Secret Secret::OfSize(std::size_t size) {
    Secret secret;
    secret.value_.assign(size, '\0');
    return secret;
}

Secret::Secret(const Secret& other) : value_(other.value_) {}

Secret::Secret(Secret&& other) noexcept {
    // std::string's move assignment hands a heap buffer over whole and copies
    // a short value; either way other.Clear() wipes what stays in `other`.
    value_ = std::move(other.value_);
    other.Clear();
}

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        Clear();
        value_ = other.value_;
    }
    return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        Clear();
        value_ = std::move(other.value_);
        other.Clear();
    }
    return *this;
}

Secret& Secret::operator=(std::string_view value) {
    Clear();
    value_.assign(value);
    return *this;
}

Secret::~Secret() {
    Clear();
}

void Secret::Clear() noexcept {
    SecureWipe(value_);
}

bool operator==(const Secret& a, const Secret& b) noexcept {
    return ConstantTimeEqual(a.value_, b.value_);
}

bool operator==(const Secret& a, std::string_view b) noexcept {
    return ConstantTimeEqual(a.value_, b);
}

void PrintTo(const Secret&, std::ostream* out) {
    *out << "<secret>";
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) noexcept {
    // Every byte of the longer one is looked at, and the differences are
    // gathered without branching on them.
    const std::size_t length = a.size() > b.size() ? a.size() : b.size();
    unsigned difference = a.size() == b.size() ? 0U : 1U;
    for (std::size_t i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

}  // namespace fax
