#pragma once

// A second module beside OstrelLib for the cross-module tests (tests/ostrellib/common/crossmodule.cpp).

#include "ostrellib/common/object.h"
#include "ostrellib/containers/string.h"

#include <cstddef>
#include <string>

#define CROSSMODULE_API __attribute__((visibility("default")))

namespace CrossModule {

// An ostrelMalloc block taken, or given back, by this module.
CROSSMODULE_API void* allocate(size_t size, size_t alignment);
CROSSMODULE_API void release(void* block);

// A Polymorphic object made here; the caller deletes it through the virtual destructor.
CROSSMODULE_API Ostrel::Polymorphic* makeObject();

// Throws an Ostrel::Exception made in this module.
CROSSMODULE_API void throwFromModule(const char* message);

// Asks OstrelLib for a block of alignment 3 and catches the STOP error that OstrelLib throws by
// its type here; answers its what() text, or "not caught".
CROSSMODULE_API std::string catchLibraryStopError();

// getStackTrace called from a function this module does not export, called from this one.
CROSSMODULE_API Ostrel::String traceThroughHiddenFunction();

} // namespace CrossModule
