#pragma once

// Ostrel::Exception: the one exception type of the libraries and programs. The message is the whole
// payload, kept as UTF-8 so that what() hands it out without conversion. Thrown and caught by value
// across modules (the class is exported, so its type information is shared).
//
//     throw Exception(String::fromAscii("Cannot parse ") + name);
//     ...
//     catch (const Exception& e) { log(String::fromUtf8(e.what())); }
//
// A broken internal invariant is a STOP error: see ostrellib/common/stop.h.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/string.h"

#include <atomic>
#include <exception>

namespace Ostrel {

namespace Io {
class Path;
} // namespace Io

class OSTRELLIB_API Exception : public std::exception, public Polymorphic {
public:
    explicit Exception(const String& message);
    // Copies own their message: the bytes are copied into a fresh buffer.
    Exception(const Exception& other);
    Exception(Exception&& other) noexcept;
    Exception& operator=(const Exception& other);
    Exception& operator=(Exception&& other) noexcept;
    ~Exception() override;

    // The UTF-8 message; an empty text (never null) for an empty message.
    const char* what() const noexcept override;

    // "Cannot open/read/write file '<path with / separators>'": thrown by streams, file systems
    // and the whole-file functions when a file cannot be opened, read or written.
    static Exception fileAccess(const Io::Path& path);

private:
    String::CharBuffer<char> message;
};

// An int changed only with atomic operations.
template <typename T>
class AtomicInt {
public:
    constexpr AtomicInt(T value = 0) noexcept : m_value(value) {}
    AtomicInt(const AtomicInt&) = delete;
    AtomicInt& operator=(const AtomicInt&) = delete;

    T load() const noexcept { return m_value.load(); }
    void store(T value) noexcept { m_value.store(value); }
    // Both answer the value before the change.
    T fetchAdd(T delta) noexcept { return m_value.fetch_add(delta); }
    T fetchSub(T delta) noexcept { return m_value.fetch_sub(delta); }

private:
    std::atomic<T> m_value;
};

namespace Detail {

enum CheckFunction : uint32_t {
    // The scope counts as entered for good: the counter is not lowered when it ends.
    ONCE_ONLY = 1,
};

// Counts the threads inside a guarded scope: adds 1 to the counter when made and, unless
// ONCE_ONLY is set, subtracts it again when destroyed. The function name is for the reader only.
class OSTRELLIB_API FunctionChecker : public Noncopyable {
public:
    FunctionChecker(Flags<CheckFunction> flags, AtomicInt<int>& counter, const char* functionName);
    ~FunctionChecker();

private:
    AtomicInt<int>& m_counter;
    Flags<CheckFunction> m_flags;
};

} // namespace Detail

} // namespace Ostrel
