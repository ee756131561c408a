#pragma once

// What ostrelMalloc throws when the system heap is exhausted: a standard bad_alloc whose what() is
// the out-of-memory report (the block size that failed, the memory figures of the process and the
// system, and a short stack trace), built while a block of the memory reserve has just been given
// back so that there is room to build it.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/string.h"

#include <new>

namespace Ostrel {

class OSTRELLIB_API BadAlloc : public std::bad_alloc, public Polymorphic {
public:
    // Builds the report for a failed system allocation of blockSize bytes (header and alignment
    // slack included). Running out of memory while building it throws the BadAlloc of that failure.
    explicit BadAlloc(size_t blockSize);
    // No report: what() answers an empty text. Thrown for a failure inside a report being built.
    BadAlloc() noexcept;
    BadAlloc(const BadAlloc& other);
    BadAlloc(BadAlloc&& other) noexcept;
    BadAlloc& operator=(const BadAlloc& other);
    ~BadAlloc() override;

    // The UTF-8 report; an empty text (never null) when there is none.
    const char* what() const noexcept override;

private:
    String::CharBuffer<char> m_message;
};

} // namespace Ostrel
