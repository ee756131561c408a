#pragma once

// Variant<Types...>: one value of a fixed list of alternative types, or nothing. The value is stored
// inline, followed by the alternative's index; the index equal to the number of alternatives means
// empty.
//
//     Variant<Io::Path, ArrayView<const uint8_t>> source(Io::Path(u"C:/data.pack"));
//     source.visit([](const auto& alternative) { use(alternative); });
//     if (source.holds<Io::Path>()) open(source.get<Io::Path>());
//
// Visiting an empty Variant throws "Visiting Variant without type". An index beyond the list cannot
// arise through these operations; meeting one (corrupt memory) is a STOP error. A Variant that
// meets one while it is destroyed cannot throw out of its destructor, so the STOP error then ends
// the program.

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/containers/string.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Ostrel {

namespace Detail {

inline constexpr const char16_t* kVariantStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\utility\\variant.inl(";

template <typename T, typename... Types>
constexpr uint32_t variantIndexOf() {
    constexpr bool matches[] = {std::is_same_v<T, Types>...};
    for (uint32_t i = 0; i < sizeof...(Types); ++i) {
        if (matches[i]) {
            return i;
        }
    }
    return uint32_t(sizeof...(Types));
}

template <uint32_t I, typename First, typename... Rest>
struct VariantAlternative {
    using Type = typename VariantAlternative<I - 1, Rest...>::Type;
};

template <typename First, typename... Rest>
struct VariantAlternative<0, First, Rest...> {
    using Type = First;
};

[[noreturn]] inline void throwVariantWithoutType() { throw Exception(String(u"Visiting Variant without type")); }
[[noreturn]] inline void throwVariantOtherType() { throw Exception(String(u"Variant holds another type")); }

} // namespace Detail

template <typename... Types>
class Variant {
    static_assert(sizeof...(Types) > 0, "a Variant has at least one alternative");
    static_assert((!std::is_reference_v<Types> && ...), "a Variant holds values");

public:
    static constexpr uint32_t kAlternatives = uint32_t(sizeof...(Types));
    // The index of an empty Variant.
    static constexpr uint32_t EMPTY = kAlternatives;

    template <typename T>
    static constexpr uint32_t indexOf = Detail::variantIndexOf<T, Types...>();

    template <uint32_t I>
    using Alternative = typename Detail::VariantAlternative<I, Types...>::Type;

    Variant() noexcept = default;

    template <typename T>
        requires(indexOf<std::remove_cvref_t<T>> < kAlternatives)
    Variant(T&& value) {
        ::new (static_cast<void*>(m_storage)) std::remove_cvref_t<T>(std::forward<T>(value));
        m_index = indexOf<std::remove_cvref_t<T>>;
    }

    Variant(const Variant& other) { other.dispatch([this](const auto& value) { construct(value); }); }
    Variant(Variant&& other) noexcept(
        (std::is_nothrow_move_constructible_v<Types> && ...)) {
        other.dispatch([this](auto& value) { construct(std::move(value)); });
    }

    Variant& operator=(const Variant& other) {
        if (this != &other) {
            Variant copy(other);
            reset();
            copy.dispatch([this](auto& value) { construct(std::move(value)); });
        }
        return *this;
    }

    Variant& operator=(Variant&& other) noexcept((std::is_nothrow_move_constructible_v<Types> && ...)) {
        if (this != &other) {
            reset();
            other.dispatch([this](auto& value) { construct(std::move(value)); });
        }
        return *this;
    }

    template <typename T>
        requires(indexOf<std::remove_cvref_t<T>> < kAlternatives)
    Variant& operator=(T&& value) {
        // The value may be (or lie inside) the one held, so it is taken before that is destroyed.
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_assignable_v<U&, T&&>) {
            if (holds<U>()) {
                get<U>() = std::forward<T>(value);
                return *this;
            }
        }
        U taken(std::forward<T>(value));
        emplace<U>(std::move(taken));
        return *this;
    }

    ~Variant() { reset(); }

    uint32_t index() const noexcept { return m_index; }
    bool isEmpty() const noexcept { return m_index == kAlternatives; }

    template <typename T>
    bool holds() const noexcept {
        return m_index == indexOf<T>;
    }

    // The held value; asking for another alternative than the one held throws.
    template <typename T>
    T& get() {
        static_assert(indexOf<T> < kAlternatives, "not an alternative of this Variant");
        if (m_index != indexOf<T>) {
            if (isEmpty()) {
                Detail::throwVariantWithoutType();
            }
            Detail::throwVariantOtherType();
        }
        return *std::launder(reinterpret_cast<T*>(m_storage));
    }

    template <typename T>
    const T& get() const {
        return const_cast<Variant*>(this)->get<T>();
    }

    // Destroys the value held (if any) and makes a T from args.
    template <typename T, typename... Args>
    T& emplace(Args&&... args) {
        static_assert(indexOf<T> < kAlternatives, "not an alternative of this Variant");
        reset();
        T* value = ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
        m_index = indexOf<T>;
        return *value;
    }

    // Destroys the value held; the Variant is empty afterwards.
    void reset() {
        if (m_index == kAlternatives) {
            return;
        }
        dispatch([](auto& value) {
            using T = std::remove_cvref_t<decltype(value)>;
            value.~T();
        });
        m_index = kAlternatives;
    }

    // Calls visitor with the held value; an empty Variant throws "Visiting Variant without type".
    template <typename Visitor>
    decltype(auto) visit(Visitor&& visitor) {
        if (isEmpty()) {
            Detail::throwVariantWithoutType();
        }
        return dispatchTo<0>(std::forward<Visitor>(visitor));
    }

    template <typename Visitor>
    decltype(auto) visit(Visitor&& visitor) const {
        if (isEmpty()) {
            Detail::throwVariantWithoutType();
        }
        return const_cast<Variant*>(this)->template dispatchTo<0, true>(std::forward<Visitor>(visitor));
    }

private:
    template <typename T>
    void construct(T&& value) {
        using U = std::remove_cvref_t<T>;
        ::new (static_cast<void*>(m_storage)) U(std::forward<T>(value));
        m_index = indexOf<U>;
    }

    // Calls f with the held value; nothing for an empty Variant, a STOP error beyond the list.
    template <typename F>
    void dispatch(F&& f) {
        if (m_index == kAlternatives) {
            return;
        }
        dispatchTo<0>(std::forward<F>(f));
    }

    template <typename F>
    void dispatch(F&& f) const {
        if (m_index == kAlternatives) {
            return;
        }
        const_cast<Variant*>(this)->template dispatchTo<0, true>(std::forward<F>(f));
    }

    template <uint32_t I, bool AsConst = false, typename F>
    decltype(auto) dispatchTo(F&& f) {
        if constexpr (I + 1 < kAlternatives) {
            if (m_index != I) {
                return dispatchTo<I + 1, AsConst>(std::forward<F>(f));
            }
        } else {
            if (m_index != I) {
                throwStop(Detail::kVariantStopSource, 172);
            }
        }
        using T = Alternative<I>;
        if constexpr (AsConst) {
            return f(*std::launder(reinterpret_cast<const T*>(m_storage)));
        } else {
            return f(*std::launder(reinterpret_cast<T*>(m_storage)));
        }
    }

    alignas(Types...) unsigned char m_storage[std::max({sizeof(Types)...})];
    uint32_t m_index = kAlternatives;
};

} // namespace Ostrel
