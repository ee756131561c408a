#include "ostrellib/platform/console.h"

#include "ostrellib/common/stop.h"
#include "ostrellib/platform/host/console.h"

#include <cstdio>
#include <iostream>

namespace Ostrel::Console {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\platform\\console.cpp(";

// The C and C++ standard streams work again on descriptors that were closed.
void resetStandardStreams() {
    std::clearerr(stdin);
    std::clearerr(stdout);
    std::clearerr(stderr);
    std::cin.clear();
    std::cout.clear();
    std::cerr.clear();
}

} // namespace

void setColor(Color color) {
    const char* sequence = nullptr;
    switch (color) {
    case Color::DEFAULT: sequence = "\x1b[0m"; break;
    case Color::GREEN: sequence = "\x1b[92m"; break;
    case Color::YELLOW: sequence = "\x1b[93m"; break;
    case Color::RED: sequence = "\x1b[91m"; break;
    default: throwStop(kStopSource, 31);
    }
    if (!Host::standardOutputIsConsole())
        return;
    // after what the C++ stream holds, and in the C stream's buffer, so the text keeps its order
    std::cout.flush();
    std::fputs(sequence, stdout);
}

bool attachParentConsole() {
    if (!Host::attachParentConsole())
        return false;
    resetStandardStreams();
    return true;
}

bool allocateConsole() {
    const bool allocated = Host::allocateConsole();
    resetStandardStreams();
    return allocated;
}

bool hasStandardOutput() { return Host::hasStandardOutput(); }

} // namespace Ostrel::Console
