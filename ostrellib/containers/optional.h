#pragma once

// Optional<T>: a value or nothing, for lookups that may find nothing. The value is stored inline,
// followed by the hasValue flag; an empty Optional holds no live value (a String in it has been
// destroyed and its buffer freed), so absence costs no heap.
//
//     Optional<int> index = findIndex(name);
//     if (index) { use(*index); }
//
// Reading an empty Optional throws Ostrel::Exception "bad_optional_access".
//
// Move assignment follows the library's rule, which differs from std::optional: when both sides
// hold a value the two values are exchanged (the source then holds the target's former value).

#include "ostrellib/common/api.h"

#include <new>
#include <type_traits>
#include <utility>

namespace Ostrel {

namespace Detail {
[[noreturn]] OSTRELLIB_API void throwBadOptionalAccess();
} // namespace Detail

template <typename T>
class [[nodiscard]] Optional {
    static_assert(!std::is_reference_v<T>, "Optional holds values");

public:
    using ValueType = T;

    Optional() noexcept : m_bytes() {}

    Optional(const T& value) : m_hasValue(true) { ::new (static_cast<void*>(&m_value)) T(value); }
    Optional(T&& value) : m_hasValue(true) { ::new (static_cast<void*>(&m_value)) T(std::move(value)); }

    // A value built from other arguments, e.g. Optional<String>(u"text").
    template <typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Optional> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
                 std::is_constructible_v<T, U &&>)
    Optional(U&& value) : m_hasValue(true) {
        ::new (static_cast<void*>(&m_value)) T(std::forward<U>(value));
    }

    Optional(const Optional& other) : m_bytes() {
        if (other.m_hasValue) {
            ::new (static_cast<void*>(&m_value)) T(other.m_value);
            m_hasValue = true;
        }
    }

    Optional(Optional&& other) noexcept(std::is_nothrow_move_constructible_v<T>) : m_bytes() {
        if (other.m_hasValue) {
            ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
            m_hasValue = true;
        }
    }

    ~Optional() { reset(); }

    Optional& operator=(const Optional& other) {
        if (this == &other) {
            return *this;
        }
        if (!other.m_hasValue) {
            reset();
        } else if (m_hasValue) {
            m_value = other.m_value;
        } else {
            ::new (static_cast<void*>(&m_value)) T(other.m_value);
            m_hasValue = true;
        }
        return *this;
    }

    // Both full: the values are exchanged. Only the source full: its value is moved in. Source
    // empty: the target is reset.
    Optional& operator=(Optional&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                                   std::is_nothrow_move_assignable_v<T>) {
        if (this == &other) {
            return *this;
        }
        if (!other.m_hasValue) {
            reset();
        } else if (m_hasValue) {
            using std::swap;
            swap(m_value, other.m_value);
        } else {
            ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
            m_hasValue = true;
        }
        return *this;
    }

    template <typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Optional> && std::is_constructible_v<T, U &&> &&
                 std::is_assignable_v<T&, U &&>)
    Optional& operator=(U&& value) {
        if (m_hasValue) {
            m_value = std::forward<U>(value);
        } else {
            ::new (static_cast<void*>(&m_value)) T(std::forward<U>(value));
            m_hasValue = true;
        }
        return *this;
    }

    // Destroys the value (a String or Stack frees its buffer) and leaves the Optional empty.
    void reset() noexcept {
        if (m_hasValue) {
            m_hasValue = false;
            m_value.~T();
        }
    }

    template <typename... Args>
    T& emplace(Args&&... args) {
        reset();
        ::new (static_cast<void*>(&m_value)) T(std::forward<Args>(args)...);
        m_hasValue = true;
        return m_value;
    }

    bool hasValue() const noexcept { return m_hasValue; }
    explicit operator bool() const noexcept { return m_hasValue; }

    T& value() & { return checked(); }
    const T& value() const& { return checked(); }
    T&& value() && { return std::move(checked()); }

    T& operator*() & { return checked(); }
    const T& operator*() const& { return checked(); }
    T&& operator*() && { return std::move(checked()); }
    T* operator->() { return &checked(); }
    const T* operator->() const { return &checked(); }

    template <typename U>
    T valueOr(U&& fallback) const& {
        return m_hasValue ? m_value : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T valueOr(U&& fallback) && {
        return m_hasValue ? std::move(m_value) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    T& checked() {
        if (!m_hasValue) {
            Detail::throwBadOptionalAccess();
        }
        return m_value;
    }
    const T& checked() const {
        if (!m_hasValue) {
            Detail::throwBadOptionalAccess();
        }
        return m_value;
    }

    // An empty Optional's storage is zeroed, so no path ever reads indeterminate bytes (and the
    // compiler's flow analysis agrees).
    union {
        T m_value;
        unsigned char m_bytes[sizeof(T)];
    };
    bool m_hasValue = false;
};

} // namespace Ostrel
