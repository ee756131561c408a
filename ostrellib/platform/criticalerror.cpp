#include "ostrellib/platform/criticalerror.h"

#include <cstdio>
#include <string>

namespace Ostrel {

void showCriticalErrorMessage(const String& caption, const String& text) {
    // One write, so that the line stays whole beside other threads' output.
    std::string line;
    if (!caption.isEmpty())
        line += caption.toUtf8().get();
    line += ": ";
    if (!text.isEmpty())
        line += text.toUtf8().get();
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace Ostrel
