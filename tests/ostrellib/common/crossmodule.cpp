/*
 * Exports small functions that allocate, free, throw and catch inside a second module, so a caller
 * can let memory, objects and exceptions cross the boundary.
 */
#include "tests/ostrellib/common/crossmodule.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/common/stacktrace.h"

namespace CrossModule {

namespace {
// Its type is local to this file, so a caller can hold it just as a Polymorphic pointer.
class ModuleObject : public Ostrel::Polymorphic {
public:
    char payload[40] = {};
};

__attribute__((noinline)) Ostrel::String hiddenTrace() {
    Ostrel::String trace = Ostrel::getStackTrace();
    asm volatile("" ::: "memory"); // keeps this frame a real call, not a jump
    return trace;
}
} // namespace

void* allocate(size_t size, size_t alignment) { return Ostrel::ostrelMalloc(size, alignment); }

void release(void* block) { Ostrel::ostrelFree(block); }

Ostrel::Polymorphic* makeObject() { return new ModuleObject; }

void throwFromModule(const char* message) { throw Ostrel::Exception(Ostrel::String::fromAscii(message)); }

std::string catchLibraryStopError() {
    try {
        Ostrel::ostrelMalloc(16, 3);
    } catch (const Ostrel::Exception& error) {
        return error.what();
    }
    // Reached when ostrelMalloc returns normally; an exception that fails to match the handler
    // would leave the function instead.
    return "not caught";
}

Ostrel::String traceThroughHiddenFunction() {
    Ostrel::String trace = hiddenTrace();
    asm volatile("" ::: "memory");
    return trace;
}

} // namespace CrossModule
