/*
 * Both functions call getMyModuleHandle here, so the handle is asked for from inside this module.
 */
#include "tests/ostrellib/platform/resmodule.h"

Ostrel::HINSTANCE resModuleHandle() { return Ostrel::WinApi::getMyModuleHandle(); }

Ostrel::Optional<Ostrel::ArrayView<const uint8_t>> resModuleFile(const Ostrel::String& name) {
    return Ostrel::WinApi::getFileResourceData(Ostrel::WinApi::getMyModuleHandle(), name);
}
