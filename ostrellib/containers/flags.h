#pragma once

// Flags<Enum>: a set of flags of one enum type whose enumerators are bit values, held in 32 bits and
// passed by value; an empty set is 0.
//
//     Flags<TimestampFormat> format = Flags<TimestampFormat>(DATE) | TIME;
//     if (format & TIME) { ... }
//
// OSTREL_FLAG_OPERATORS(Enum) lets two enumerators be combined directly (DATE | TIME).

#include <cstdint>
#include <type_traits>

namespace Ostrel {

template <typename Enum>
class Flags {
    static_assert(std::is_enum_v<Enum>, "Flags are made of enumerators");

public:
    constexpr Flags() noexcept = default;
    constexpr Flags(Enum flag) noexcept : m_value(uint32_t(flag)) {}

    // The raw bits, as stored in settings or passed on by callers.
    static constexpr Flags fromValue(uint32_t value) noexcept {
        Flags flags;
        flags.m_value = value;
        return flags;
    }
    constexpr uint32_t getValue() const noexcept { return m_value; }

    // True when every bit of flag is set (for a one-bit enumerator: when it is set).
    constexpr bool has(Enum flag) const noexcept { return (m_value & uint32_t(flag)) == uint32_t(flag); }
    constexpr bool isEmpty() const noexcept { return m_value == 0; }
    constexpr explicit operator bool() const noexcept { return m_value != 0; }

    friend constexpr Flags operator|(Flags a, Flags b) noexcept { return fromValue(a.m_value | b.m_value); }
    friend constexpr Flags operator|(Flags a, Enum b) noexcept { return fromValue(a.m_value | uint32_t(b)); }
    friend constexpr Flags operator&(Flags a, Flags b) noexcept { return fromValue(a.m_value & b.m_value); }
    friend constexpr Flags operator&(Flags a, Enum b) noexcept { return fromValue(a.m_value & uint32_t(b)); }
    friend constexpr Flags operator^(Flags a, Flags b) noexcept { return fromValue(a.m_value ^ b.m_value); }
    constexpr Flags operator~() const noexcept { return fromValue(~m_value); }

    constexpr Flags& operator|=(Flags other) noexcept {
        m_value |= other.m_value;
        return *this;
    }
    constexpr Flags& operator&=(Flags other) noexcept {
        m_value &= other.m_value;
        return *this;
    }

    friend constexpr bool operator==(Flags, Flags) noexcept = default;

private:
    uint32_t m_value = 0;
};

} // namespace Ostrel

#define OSTREL_FLAG_OPERATORS(Enum)                                                                     \
    [[maybe_unused]] constexpr ::Ostrel::Flags<Enum> operator|(Enum a, Enum b) noexcept {                \
        return ::Ostrel::Flags<Enum>(a) | b;                                                            \
    }
