/*
 * Builds, copies and hands out an exception's UTF-8 text, and counts entries into guarded scopes
 * through a counter that the caller supplies.
 */
#include "ostrellib/common/exception.h"

#include "ostrellib/io/path.h"

#include <utility>

namespace Ostrel {

Exception::Exception(const String& text) : message(text.toUtf8()) {}

Exception::Exception(const Exception& other) : std::exception(other), Polymorphic(other), message(other.message) {}

Exception::Exception(Exception&& other) noexcept
    : std::exception(other), Polymorphic(other), message(std::move(other.message)) {}

Exception& Exception::operator=(const Exception& other) {
    if (this != &other) {
        std::exception::operator=(other);
        message = other.message;
    }
    return *this;
}

Exception& Exception::operator=(Exception&& other) noexcept {
    if (this != &other) {
        std::exception::operator=(other);
        message = std::move(other.message);
    }
    return *this;
}

Exception::~Exception() = default;

// The pointer belongs to this object's message, so it must not be used after the exception is
// destroyed or reassigned.
const char* Exception::what() const noexcept { return message.get(); }

Exception Exception::fileAccess(const Io::Path& path) {
    return Exception(String(u"Cannot open/read/write file '") + path.genericStr() + String(u"'"));
}

namespace Detail {

FunctionChecker::FunctionChecker(Flags<CheckFunction> flags, AtomicInt<int>& counter, const char* /*functionName*/)
    : m_counter(counter), m_flags(flags) {
    m_counter.fetchAdd(1);
}

FunctionChecker::~FunctionChecker() {
    // Two scopes run one after the other take a counter from 0 to 2 with ONCE_ONLY, but back to 0
    // without it.
    if (!m_flags.has(ONCE_ONLY))
        m_counter.fetchSub(1);
}

} // namespace Detail

} // namespace Ostrel
