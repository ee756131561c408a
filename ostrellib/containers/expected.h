#pragma once

// Expected<T, E>: the result of an operation that may fail with a reason, holding either a result
// T or an error E (a String in nearly every use), followed by a flag that is true for the result.
// Callers test the flag before reading either side; reading the side that is not held throws
// Ostrel::Exception "bad_expected_access".
//
//     Expected<Path> made = createRandomNamedDirectory(folder);
//     if (!made) { log(made.error()); return; }
//     use(*made);
//
// The error side is built from Unexpected, which moves the error in (a String error's buffer is
// taken over and the source left empty):
//
//     return Unexpected(name + u" is not a valid registry root key");
//
// This header only declares String; code that instantiates Expected<T> with the default error type
// includes "ostrellib/containers/string.h".

#include "ostrellib/common/api.h"

#include <new>
#include <type_traits>
#include <utility>

namespace Ostrel {

class String;

namespace Detail {
[[noreturn]] OSTRELLIB_API void throwBadExpectedAccess();
} // namespace Detail

// The error side of an Expected on its way in.
template <typename E>
struct Unexpected {
    E error;

    explicit Unexpected(E&& value) : error(std::move(value)) {}
    explicit Unexpected(const E& value) : error(value) {}
};

template <typename E>
Unexpected(E) -> Unexpected<E>;

template <typename T, typename E = String>
class [[nodiscard]] Expected {
    static_assert(!std::is_reference_v<T> && !std::is_reference_v<E>, "Expected holds values");

public:
    using ValueType = T;
    using ErrorType = E;

    Expected(const T& value) : m_hasValue(true) { ::new (static_cast<void*>(&m_value)) T(value); }
    Expected(T&& value) : m_hasValue(true) { ::new (static_cast<void*>(&m_value)) T(std::move(value)); }

    // A result built from other arguments, e.g. Expected<Path>(u"c:/folder").
    template <typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Expected> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>> && std::is_constructible_v<T, U &&>)
    Expected(U&& value) : m_hasValue(true) {
        ::new (static_cast<void*>(&m_value)) T(std::forward<U>(value));
    }

    Expected(Unexpected<E>&& error) : m_hasValue(false) {
        ::new (static_cast<void*>(&m_error)) E(std::move(error.error));
    }
    Expected(const Unexpected<E>& error) : m_hasValue(false) { ::new (static_cast<void*>(&m_error)) E(error.error); }

    // An error of another type that E can be made from (a literal for a String error).
    template <typename G>
        requires(!std::is_same_v<G, E> && std::is_constructible_v<E, G &&>)
    Expected(Unexpected<G>&& error) : m_hasValue(false) {
        ::new (static_cast<void*>(&m_error)) E(std::move(error.error));
    }

    Expected(const Expected& other) : m_hasValue(other.m_hasValue) {
        if (m_hasValue) {
            ::new (static_cast<void*>(&m_value)) T(other.m_value);
        } else {
            ::new (static_cast<void*>(&m_error)) E(other.m_error);
        }
    }

    Expected(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                        std::is_nothrow_move_constructible_v<E>)
        : m_hasValue(other.m_hasValue) {
        if (m_hasValue) {
            ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
        } else {
            ::new (static_cast<void*>(&m_error)) E(std::move(other.m_error));
        }
    }

    ~Expected() { destroy(); }

    Expected& operator=(const Expected& other) {
        if (this == &other) {
            return *this;
        }
        if (m_hasValue == other.m_hasValue) {
            if (m_hasValue) {
                m_value = other.m_value;
            } else {
                m_error = other.m_error;
            }
            return *this;
        }
        Expected copy(other);
        return *this = std::move(copy);
    }

    Expected& operator=(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                                   std::is_nothrow_move_constructible_v<E> &&
                                                   std::is_nothrow_move_assignable_v<T> &&
                                                   std::is_nothrow_move_assignable_v<E>) {
        if (this == &other) {
            return *this;
        }
        if (m_hasValue == other.m_hasValue) {
            if (m_hasValue) {
                m_value = std::move(other.m_value);
            } else {
                m_error = std::move(other.m_error);
            }
            return *this;
        }
        destroy();
        m_hasValue = other.m_hasValue;
        if (m_hasValue) {
            ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
        } else {
            ::new (static_cast<void*>(&m_error)) E(std::move(other.m_error));
        }
        return *this;
    }

    bool hasValue() const noexcept { return m_hasValue; }
    explicit operator bool() const noexcept { return m_hasValue; }

    T& value() & { return checkedValue(); }
    const T& value() const& { return checkedValue(); }
    T&& value() && { return std::move(checkedValue()); }

    T& operator*() & { return checkedValue(); }
    const T& operator*() const& { return checkedValue(); }
    T&& operator*() && { return std::move(checkedValue()); }
    T* operator->() { return &checkedValue(); }
    const T* operator->() const { return &checkedValue(); }

    E& error() & { return checkedError(); }
    const E& error() const& { return checkedError(); }
    E&& error() && { return std::move(checkedError()); }

    template <typename U>
    T valueOr(U&& fallback) const& {
        return m_hasValue ? m_value : static_cast<T>(std::forward<U>(fallback));
    }

private:
    void destroy() noexcept {
        if (m_hasValue) {
            m_value.~T();
        } else {
            m_error.~E();
        }
    }

    T& checkedValue() {
        if (!m_hasValue) {
            Detail::throwBadExpectedAccess();
        }
        return m_value;
    }
    const T& checkedValue() const {
        if (!m_hasValue) {
            Detail::throwBadExpectedAccess();
        }
        return m_value;
    }
    E& checkedError() {
        if (m_hasValue) {
            Detail::throwBadExpectedAccess();
        }
        return m_error;
    }
    const E& checkedError() const {
        if (m_hasValue) {
            Detail::throwBadExpectedAccess();
        }
        return m_error;
    }

    union {
        T m_value;
        E m_error;
    };
    bool m_hasValue;
};

} // namespace Ostrel
