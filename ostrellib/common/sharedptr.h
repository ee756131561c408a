#pragma once

// SharedPtr<T> (shared owners) and WeakPtr<T> (an observer that does not keep the object alive).
//
//     SharedPtr<Observer> observer = makeShared<LogObserver>(path);
//     WeakPtr<Observer> entry(observer);
//     if (SharedPtr<Observer> live = entry.lock()) { live->notify(); }
//
// Every pointer refers to a control block: after its virtual table two atomic 32-bit counts,
// strong then weak. Every strong reference also holds one weak count, so the block lives as long as
// any SharedPtr or WeakPtr refers to it; the object is destroyed when strong reaches 0 and the block
// freed when weak reaches 0. makeShared puts block and object in one ostrelMalloc block (alignment
// 16); a SharedPtr made from a raw pointer gets a separate block that runs its deleter.
//
// Pointers to one object may be copied, locked and released on different threads at once; a single
// SharedPtr or WeakPtr object is not itself thread-safe.
//
// A WeakPtr holds only the block and reaches the object through the block, so a WeakPtr<Base> can
// only be made for a Base at the same address as the object the block holds (single inheritance);
// anything else throws Ostrel::Exception.
//
// makeShared wires EnableSharedFromThis: an object derived from EnableSharedFromThis<X> can hand
// out SharedPtr<X> to itself from the moment makeShared (or a SharedPtr made from the raw pointer)
// owns it.

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/stack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace Ostrel {

template <typename T>
class SharedPtr;
template <typename T>
class WeakPtr;
template <typename T>
class EnableSharedFromThis;

namespace Detail {

[[noreturn]] OSTRELLIB_API void throwWeakPtrAtOtherAddress();

// Virtual operations in this order: destructor, dispose (destroy the object, at strong 0), free the
// block (at weak 0), the object's address.
class ControlBlockBase : public Polymorphic {
public:
    std::atomic<int32_t> strong{1};
    std::atomic<int32_t> weak{1};

    ControlBlockBase() noexcept = default;
    ControlBlockBase(const ControlBlockBase&) = delete;
    ControlBlockBase& operator=(const ControlBlockBase&) = delete;
    ~ControlBlockBase() override = default;

    virtual void dispose() noexcept = 0;
    virtual void freeBlock() noexcept = 0;
    virtual void* getObject() noexcept = 0;

    // A new strong reference from an existing one.
    void addStrong() noexcept {
        strong.fetch_add(1, std::memory_order_relaxed);
        weak.fetch_add(1, std::memory_order_relaxed);
    }

    void addWeak() noexcept { weak.fetch_add(1, std::memory_order_relaxed); }

    void releaseStrong() noexcept {
        if (strong.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            dispose();
        }
        releaseWeak();
    }

    void releaseWeak() noexcept {
        if (weak.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            freeBlock();
        }
    }

    // Raises strong unless it already reached 0 (an object once destroyed is never revived).
    bool tryAddStrong() noexcept {
        int32_t count = strong.load(std::memory_order_relaxed);
        while (count != 0) {
            if (strong.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
                weak.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
        }
        return false;
    }
};

static_assert(sizeof(ControlBlockBase) == 16, "virtual table pointer, then strong and weak");

// What a composite block does on dispose: run the destructor in place.
struct InPlaceDeleter {
    template <typename T>
    void operator()(T* object) const noexcept {
        object->~T();
    }
};

// Block and object in one allocation: the object lies right behind the counts.
template <typename T, typename Deleter = InPlaceDeleter, int ObjectCount = 1>
class CompositeControlBlock final : public ControlBlockBase {
    static_assert(ObjectCount == 1, "a composite block embeds one object");
    static_assert(!std::is_const_v<T> && !std::is_volatile_v<T>);

public:
    static constexpr size_t ALIGNMENT = alignof(T) > 16 ? alignof(T) : 16;

    template <typename... Args>
    explicit CompositeControlBlock(Args&&... args) {
        ::new (static_cast<void*>(&m_object)) T(std::forward<Args>(args)...);
    }
    ~CompositeControlBlock() override {}

    void dispose() noexcept override { Deleter()(&m_object); }
    void freeBlock() noexcept override { delete this; }
    void* getObject() noexcept override { return &m_object; }

    T* object() noexcept { return &m_object; }

    static void* operator new(size_t size) { return ostrelMalloc(size, ALIGNMENT); }
    static void operator delete(void* pointer) noexcept { ostrelFree(pointer); }

private:
    union {
        T m_object;
    };
};

// A block for an object allocated on its own; the deleter destroys it on dispose.
template <typename T, typename Deleter>
class DeleterControlBlock final : public ControlBlockBase {
public:
    DeleterControlBlock(T* object, const Deleter& deleter) : m_object(object), m_deleter(deleter) {}

    void dispose() noexcept override { m_deleter(m_object); }
    void freeBlock() noexcept override { delete this; }
    void* getObject() noexcept override {
        return const_cast<void*>(static_cast<const volatile void*>(m_object));
    }

private:
    T* m_object;
    [[no_unique_address]] Deleter m_deleter;
};

inline bool isObjectOfBlock(const volatile void* object, ControlBlockBase* block) noexcept {
    return object == block->getObject();
}

template <typename X, typename U>
void wireSharedFromThis(const EnableSharedFromThis<X>* base, U* object, ControlBlockBase* block);
inline void wireSharedFromThis(const volatile void*, const volatile void*, ControlBlockBase*) noexcept {}

struct PointerAccess;

} // namespace Detail

template <typename T>
class SharedPtr {
public:
    using ElementType = T;

    constexpr SharedPtr() noexcept = default;
    constexpr SharedPtr(std::nullptr_t) noexcept {}

    // Takes ownership of a separately allocated object; deleter destroys it when the last strong
    // reference goes. If the block cannot be allocated, the object is deleted and BadAlloc thrown.
    template <typename U, typename Deleter = Detail::DefaultDeleter<U>>
        requires std::is_convertible_v<U*, T*>
    explicit SharedPtr(U* object, Deleter deleter = Deleter()) {
        if (object == nullptr) {
            return;
        }
        Detail::ControlBlockBase* block;
        try {
            block = new Detail::DeleterControlBlock<U, Deleter>(object, deleter);
        } catch (...) {
            deleter(object);
            throw;
        }
        SharedPtr owner(object, block, Adopt());
        Detail::wireSharedFromThis(object, object, block);
        swap(owner);
    }

    SharedPtr(const SharedPtr& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        if (m_block != nullptr) {
            m_block->addStrong();
        }
    }

    template <typename U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr(const SharedPtr<U>& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        if (m_block != nullptr) {
            m_block->addStrong();
        }
    }

    SharedPtr(SharedPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_block(std::exchange(other.m_block, nullptr)) {}

    template <typename U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr(SharedPtr<U>&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_block(std::exchange(other.m_block, nullptr)) {}

    ~SharedPtr() { reset(); }

    SharedPtr& operator=(const SharedPtr& other) noexcept {
        SharedPtr(other).swap(*this);
        return *this;
    }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr& operator=(const SharedPtr<U>& other) noexcept {
        SharedPtr(other).swap(*this);
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& other) noexcept {
        SharedPtr(std::move(other)).swap(*this);
        return *this;
    }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr& operator=(SharedPtr<U>&& other) noexcept {
        SharedPtr(std::move(other)).swap(*this);
        return *this;
    }
    SharedPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    // Gives up this reference: strong - 1 (the object is destroyed at 0), then weak - 1 (the block
    // is freed at 0). Both pointers are cleared first, so the object's destructor may touch this
    // SharedPtr safely.
    void reset() noexcept {
        Detail::ControlBlockBase* block = std::exchange(m_block, nullptr);
        m_object = nullptr;
        if (block != nullptr) {
            block->releaseStrong();
        }
    }

    void swap(SharedPtr& other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_block, other.m_block);
    }

    T* get() const noexcept { return m_object; }
    template <typename U = T>
        requires(!std::is_void_v<U>)
    U& operator*() const noexcept {
        return *m_object;
    }
    T* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // The strong count (0 for an empty pointer); a snapshot when other threads share the object.
    int32_t getUseCount() const noexcept {
        return m_block != nullptr ? m_block->strong.load(std::memory_order_relaxed) : 0;
    }

    template <typename U>
    friend bool operator==(const SharedPtr& a, const SharedPtr<U>& b) noexcept {
        return a.m_object == b.get();
    }
    friend bool operator==(const SharedPtr& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }

private:
    template <typename U>
    friend class SharedPtr;
    template <typename U>
    friend class WeakPtr;
    friend struct Detail::PointerAccess;

    struct Adopt {};

    // Adopts one strong reference that the caller already counted.
    SharedPtr(T* object, Detail::ControlBlockBase* block, Adopt) noexcept : m_object(object), m_block(block) {}

    T* m_object = nullptr;
    Detail::ControlBlockBase* m_block = nullptr;
};

template <typename T>
class WeakPtr {
public:
    using ElementType = T;

    constexpr WeakPtr() noexcept = default;
    constexpr WeakPtr(std::nullptr_t) noexcept {}

    template <typename U>
        requires std::is_convertible_v<U*, T*>
    WeakPtr(const SharedPtr<U>& shared) : m_block(shared.m_block) {
        if (m_block != nullptr) {
            if (!Detail::isObjectOfBlock(static_cast<T*>(shared.m_object), m_block)) {
                m_block = nullptr;
                Detail::throwWeakPtrAtOtherAddress();
            }
            m_block->addWeak();
        }
    }

    WeakPtr(const WeakPtr& other) noexcept : m_block(other.m_block) {
        if (m_block != nullptr) {
            m_block->addWeak();
        }
    }

    WeakPtr(WeakPtr&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}

    ~WeakPtr() { reset(); }

    WeakPtr& operator=(const WeakPtr& other) noexcept {
        WeakPtr(other).swap(*this);
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& other) noexcept {
        WeakPtr(std::move(other)).swap(*this);
        return *this;
    }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    WeakPtr& operator=(const SharedPtr<U>& shared) {
        WeakPtr(shared).swap(*this);
        return *this;
    }

    // weak - 1 (the block is freed at 0); the pointer becomes null.
    void reset() noexcept {
        if (Detail::ControlBlockBase* block = std::exchange(m_block, nullptr)) {
            block->releaseWeak();
        }
    }

    void swap(WeakPtr& other) noexcept { std::swap(m_block, other.m_block); }

    // A SharedPtr to the object, or an empty one when the object no longer exists.
    SharedPtr<T> lock() const noexcept {
        if (m_block != nullptr && m_block->tryAddStrong()) {
            return SharedPtr<T>(static_cast<T*>(m_block->getObject()), m_block, typename SharedPtr<T>::Adopt());
        }
        return SharedPtr<T>();
    }

    bool isExpired() const noexcept {
        return m_block == nullptr || m_block->strong.load(std::memory_order_acquire) == 0;
    }

    // Two weak pointers are equal when they refer to the same block.
    friend bool operator==(const WeakPtr& a, const WeakPtr& b) noexcept { return a.m_block == b.m_block; }

private:
    template <typename U>
    friend class WeakPtr;
    friend struct Detail::PointerAccess;

    Detail::ControlBlockBase* m_block = nullptr;
};

static_assert(sizeof(SharedPtr<int>) == 2 * sizeof(void*) && sizeof(WeakPtr<int>) == sizeof(void*));

// The base of classes whose objects hand out SharedPtrs to themselves (Task).
template <typename T>
class EnableSharedFromThis {
public:
    // Empty while no SharedPtr owns the object (during its constructor, or for an object that is
    // not held by SharedPtr at all).
    SharedPtr<T> sharedFromThis() { return m_weakSelf.lock(); }
    SharedPtr<const T> sharedFromThis() const { return m_weakSelf.lock(); }
    WeakPtr<T> weakFromThis() const noexcept { return m_weakSelf; }

protected:
    EnableSharedFromThis() noexcept = default;
    // A copy is a new object: it does not share the original's owner.
    EnableSharedFromThis(const EnableSharedFromThis&) noexcept {}
    EnableSharedFromThis& operator=(const EnableSharedFromThis&) noexcept { return *this; }
    ~EnableSharedFromThis() = default;

private:
    template <typename X, typename U>
    friend void Detail::wireSharedFromThis(const EnableSharedFromThis<X>*, U*, Detail::ControlBlockBase*);

    mutable WeakPtr<T> m_weakSelf;
};

namespace Detail {

struct PointerAccess {
    template <typename T>
    static SharedPtr<T> adopt(T* object, ControlBlockBase* block) noexcept {
        return SharedPtr<T>(object, block, typename SharedPtr<T>::Adopt());
    }
    template <typename T>
    static ControlBlockBase* blockOf(const WeakPtr<T>& weak) noexcept {
        return weak.m_block;
    }
    template <typename T>
    static ControlBlockBase* blockOf(const SharedPtr<T>& shared) noexcept {
        return shared.m_block;
    }
    template <typename T>
    static void setBlock(WeakPtr<T>& weak, ControlBlockBase* block) noexcept {
        block->addWeak();
        weak.reset();
        weak.m_block = block;
    }
};

template <typename X, typename U>
void wireSharedFromThis(const EnableSharedFromThis<X>* base, U* object, ControlBlockBase* block) {
    if (PointerAccess::blockOf(base->m_weakSelf) != nullptr) {
        return; // already owned; a second owner would be a separate count
    }
    if (!isObjectOfBlock(static_cast<X*>(object), block)) {
        throwWeakPtrAtOtherAddress();
    }
    PointerAccess::setBlock(base->m_weakSelf, block);
}

} // namespace Detail

// One allocation for block and object, counts starting at 1 and 1.
template <typename T, typename... Args>
SharedPtr<T> makeShared(Args&&... args) {
    auto* block = new Detail::CompositeControlBlock<T>(std::forward<Args>(args)...);
    SharedPtr<T> result = Detail::PointerAccess::adopt(block->object(), static_cast<Detail::ControlBlockBase*>(block));
    Detail::wireSharedFromThis(result.get(), result.get(), block);
    return result;
}

namespace Detail {

// A new Stack holding a copy of each WeakPtr of the range whose object still exists, in order. The
// range is not changed. The one way to drop dead entries from an observer list: it asks isExpired,
// never lock, so it never owns an observer. A lock could leave this thread as the last owner when
// another thread lets go meanwhile, and destroy the observer here, under the list's lock.
template <typename Range>
auto collectLiveWeakPtrs(const Range& weakPtrs) {
    using Weak = std::remove_cvref_t<decltype(*std::begin(weakPtrs))>;
    Stack<Weak> live;
    for (const Weak& weak : weakPtrs) {
        if (!weak.isExpired()) {
            live.push(weak);
        }
    }
    return live;
}

} // namespace Detail

} // namespace Ostrel
