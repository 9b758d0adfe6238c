#pragma once
// "A value or why not": the one result shape of the project. It follows the
// interface of C++23's std::expected (value(), error(), has_value(), operator
// bool, operator*, operator->), so that moving to the standard type later is
// a rename. Errors carry their parts (a code, a message, a key...) until the
// program's edge formats them.

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace fax {

/// Wraps an error value so that it converts to any Expected<T, E>.
template <class E>
class Unexpected {
  public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

  private:
    E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

/// Thrown by value() on an Expected that holds an error.
class BadExpectedAccess : public std::logic_error {
  public:
    BadExpectedAccess() : std::logic_error("value() called on an Expected holding an error") {}
};

/// Either a T or an E.
template <class T, class E>
class [[nodiscard]] Expected {
  public:
    using value_type = T;
    using error_type = E;

    Expected()
        requires std::is_default_constructible_v<T>
        : state_(std::in_place_index<0>) {}
    // NOLINTNEXTLINE(google-explicit-constructor): a value converts, as in std::expected
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    // NOLINTNEXTLINE(google-explicit-constructor)
    Expected(Unexpected<G> failure) : state_(std::in_place_index<1>, std::move(failure).error()) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return Checked(); }
    const T& value() const& { return const_cast<Expected*>(this)->Checked(); }
    T&& value() && { return std::move(Checked()); }

    /// The error; only valid when !has_value().
    const E& error() const& { return std::get<1>(state_); }
    E& error() & { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

    T& operator*() & { return std::get<0>(state_); }
    const T& operator*() const& { return std::get<0>(state_); }
    T&& operator*() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    std::variant<T, E> state_;

    T& Checked() {
        if (!has_value()) {
            throw BadExpectedAccess();
        }
        return std::get<0>(state_);
    }
};

/// Success with no value, or an E.
template <class E>
class [[nodiscard]] Expected<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Expected() = default;
    template <class G>
    // NOLINTNEXTLINE(google-explicit-constructor)
    Expected(Unexpected<G> failure) : error_(std::move(failure).error()) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const {
        if (!has_value()) {
            throw BadExpectedAccess();
        }
    }

    /// The error; only valid when !has_value().
    const E& error() const& { return *error_; }
    E& error() & { return *error_; }
    E&& error() && { return std::move(*error_); }

  private:
    std::optional<E> error_;
};

}  // namespace fax
