#pragma once

// AutoPtr<T>: the one owner of a heap object. Moved, never copied; reset and the destructor delete
// the object through its virtual (deleting) destructor, so a class derived from Object goes back to
// ostrelFree whichever module deletes it.
//
//     AutoPtr<BinaryInputStream> source(new FileInputStream(path));
//     DeflateInputStream inflater(std::move(source));

#include "ostrellib/common/object.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace Ostrel {

namespace Detail {

template <typename T>
struct DefaultDeleter {
    constexpr DefaultDeleter() noexcept = default;

    // A deleter of a derived type serves its base only when the base's destructor is virtual.
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    constexpr DefaultDeleter(const DefaultDeleter<U>&) noexcept {
        static_assert(std::is_same_v<std::remove_cv_t<U>, std::remove_cv_t<T>> || std::has_virtual_destructor_v<T>,
                      "deleting through a base needs a virtual destructor");
    }

    void operator()(T* object) const noexcept {
        static_assert(sizeof(T) > 0, "cannot delete an incomplete type");
        delete object;
    }
};

} // namespace Detail

template <typename T, typename Deleter = Detail::DefaultDeleter<T>>
class AutoPtr {
public:
    using ElementType = T;

    constexpr AutoPtr() noexcept = default;
    constexpr AutoPtr(std::nullptr_t) noexcept {}
    explicit AutoPtr(T* object) noexcept : m_object(object) {}
    AutoPtr(T* object, Deleter deleter) noexcept : m_object(object), m_deleter(std::move(deleter)) {}

    AutoPtr(AutoPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_deleter(std::move(other.m_deleter)) {}

    template <typename U, typename D>
        requires(std::is_convertible_v<U*, T*> && std::is_constructible_v<Deleter, D &&>)
    AutoPtr(AutoPtr<U, D>&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_deleter(std::move(other.m_deleter)) {}

    AutoPtr(const AutoPtr&) = delete;
    AutoPtr& operator=(const AutoPtr&) = delete;

    ~AutoPtr() { reset(); }

    AutoPtr& operator=(AutoPtr&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_object, nullptr));
            m_deleter = std::move(other.m_deleter);
        }
        return *this;
    }

    template <typename U, typename D>
        requires(std::is_convertible_v<U*, T*> && std::is_assignable_v<Deleter&, D &&>)
    AutoPtr& operator=(AutoPtr<U, D>&& other) noexcept {
        reset(std::exchange(other.m_object, nullptr));
        m_deleter = std::move(other.m_deleter);
        return *this;
    }

    AutoPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    // Deletes the held object (nothing for null) and holds object instead. The pointer is replaced
    // before the deletion, so a destructor that looks at this AutoPtr finds the new state; resetting
    // to the object already held keeps it.
    void reset(T* object = nullptr) noexcept {
        T* old = std::exchange(m_object, object);
        if (old != nullptr && old != object) {
            m_deleter(old);
        }
    }

    // Gives up ownership without deleting.
    [[nodiscard]] T* release() noexcept { return std::exchange(m_object, nullptr); }

    T* get() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    T* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    friend bool operator==(const AutoPtr& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }

private:
    template <typename U, typename D>
    friend class AutoPtr;

    T* m_object = nullptr;
    [[no_unique_address]] Deleter m_deleter;
};

static_assert(sizeof(AutoPtr<Polymorphic>) == sizeof(void*));

} // namespace Ostrel
