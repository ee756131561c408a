// The out-of-memory report of BadAlloc. Built on the allocator's failure path while a block of the
// memory reserve has just been given back, so the text, the memory figures and the stack trace have
// room; the allocator stops a failure inside it from building a second report.

#include "ostrellib/common/badalloc.h"

#include "ostrellib/common/stacktrace.h"
#include "ostrellib/containers/stringutils.h"
#include "ostrellib/platform/systeminfo.h"

#include <utility>

namespace Ostrel {

BadAlloc::BadAlloc(size_t blockSize) {
    const String trace = getStackTrace();
    String text = String::fromAscii(
        "Bad allocation Exception!\n"
        "Ostrel ran out of RAM an was unable to allocate memory it needs for rendering. This can be "
        "caused by rendering too big scene with not enough RAM, or an internal bug in Ostrel. Contact our "
        "support for more info.\n\nDebugging details:\nWanted to allocate: ");
    text += Str::getFormattedMemorySize(blockSize);
    text += String::fromAscii("\n\n");
    text += getFormattedMemoryStatistics(String::fromAscii("application"));
    text += String::fromAscii("\n");
    if (!trace.isEmpty()) {
        text += String::fromAscii("Stack trace:\n");
        text += trace;
    }
    m_message = text.toUtf8();
}

BadAlloc::BadAlloc() noexcept = default;

BadAlloc::BadAlloc(const BadAlloc& other) : std::bad_alloc(other), Polymorphic(other), m_message(other.m_message) {}

BadAlloc::BadAlloc(BadAlloc&& other) noexcept
    : std::bad_alloc(other), Polymorphic(other), m_message(std::move(other.m_message)) {}

BadAlloc& BadAlloc::operator=(const BadAlloc& other) {
    if (this != &other) {
        std::bad_alloc::operator=(other);
        m_message = other.m_message;
    }
    return *this;
}

BadAlloc::~BadAlloc() = default;

const char* BadAlloc::what() const noexcept { return m_message.get(); }

} // namespace Ostrel
