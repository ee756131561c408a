#pragma once

// Any: an owning, type-erased value. One pointer to a holder on the library's heap (null for an
// empty value) whose virtual operations are, in this order, destroy and clone (then the type of
// the value, for get). Copying clones the holder, moving takes the pointer, destruction destroys it.
//
//     Any value(String(u"text"));
//     if (const String* text = value.get<String>()) ...   // null for another type or an empty Any

#include "ostrellib/common/memory.h"

#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Ostrel {

class Any {
public:
    Any() noexcept = default;

    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, Any>)
    explicit Any(T&& value) : m_holder(Holder<std::decay_t<T>>::make(std::forward<T>(value))) {}

    Any(const Any& other) : m_holder(other.m_holder ? other.m_holder->clone() : nullptr) {}
    Any(Any&& other) noexcept : m_holder(std::exchange(other.m_holder, nullptr)) {}
    ~Any() { reset(); }

    Any& operator=(const Any& other) {
        if (this != &other) {
            Any copy(other);
            std::swap(m_holder, copy.m_holder);
        }
        return *this;
    }

    Any& operator=(Any&& other) noexcept {
        if (this != &other) {
            reset();
            m_holder = std::exchange(other.m_holder, nullptr);
        }
        return *this;
    }

    bool isEmpty() const noexcept { return m_holder == nullptr; }

    // The value when it is a T, else null. Types compare by their type information, which holds
    // across modules.
    template <typename T>
    T* get() noexcept {
        return m_holder && m_holder->type() == typeid(T) ? &static_cast<Holder<T>*>(m_holder)->value : nullptr;
    }
    template <typename T>
    const T* get() const noexcept {
        return m_holder && m_holder->type() == typeid(T) ? &static_cast<const Holder<T>*>(m_holder)->value : nullptr;
    }

private:
    struct HolderBase {
        virtual void destroy() noexcept = 0;
        virtual HolderBase* clone() const = 0;
        virtual const std::type_info& type() const noexcept = 0;

    protected:
        ~HolderBase() = default;
    };

    template <typename T>
    struct Holder final : HolderBase {
        T value;

        template <typename U>
        explicit Holder(U&& v) : value(std::forward<U>(v)) {}

        template <typename U>
        static Holder* make(U&& v) {
            void* block = ostrelMalloc(sizeof(Holder), alignof(Holder));
            try {
                return ::new (block) Holder(std::forward<U>(v));
            } catch (...) {
                ostrelFree(block);
                throw;
            }
        }

        void destroy() noexcept override {
            this->~Holder();
            ostrelFree(this);
        }
        HolderBase* clone() const override { return make(value); }
        const std::type_info& type() const noexcept override { return typeid(T); }
    };

    void reset() noexcept {
        if (m_holder)
            std::exchange(m_holder, nullptr)->destroy();
    }

    HolderBase* m_holder = nullptr;
};

} // namespace Ostrel
