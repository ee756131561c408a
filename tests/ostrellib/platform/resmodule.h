#pragma once

// A second module with resources of its own, for the tests of module handles and resources.

#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/platform/winapi.h"

#include <cstdint>

#define OSTREL_RESMODULE_API __attribute__((visibility("default")))

// getMyModuleHandle as called from inside the module.
OSTREL_RESMODULE_API Ostrel::HINSTANCE resModuleHandle();
// getFileResourceData of the module's own handle.
OSTREL_RESMODULE_API Ostrel::Optional<Ostrel::ArrayView<const uint8_t>> resModuleFile(const Ostrel::String& name);
