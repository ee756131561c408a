#pragma once

// Roots of the libraries' class tree. Heap instances live in ostrelMalloc blocks, so an object made
// in one module can be deleted in another.

#include "ostrellib/common/memory.h"

#include <new>

namespace Ostrel {

class Object {
public:
    static void* operator new(size_t size) { return ostrelMalloc(size, alignof(std::max_align_t)); }
    static void* operator new(size_t size, std::align_val_t alignment) {
        return ostrelMalloc(size, size_t(alignment));
    }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void* pointer) noexcept { ostrelFree(pointer); }
    static void operator delete(void* pointer, std::align_val_t) noexcept { ostrelFree(pointer); }
    static void operator delete(void*, void*) noexcept {}
    static void* operator new[](size_t size) { return ostrelMalloc(size, alignof(std::max_align_t)); }
    static void operator delete[](void* pointer) noexcept { ostrelFree(pointer); }
};

class Polymorphic : public Object {
public:
    virtual ~Polymorphic() = default;
};

class Noncopyable : public Object {
public:
    Noncopyable() = default;
    Noncopyable(const Noncopyable&) = delete;
    Noncopyable& operator=(const Noncopyable&) = delete;
};

} // namespace Ostrel
