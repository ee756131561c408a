// Stands for GetCommandLineW and CommandLineToArgvW: the process's argument vector, read from
// /proc/self/cmdline (the arguments separated by zero bytes), which needs no help from main.

#include "ostrellib/platform/host/commandline.h"

#include "ostrellib/platform/host/linux.h"

namespace Ostrel::Host {

std::vector<std::string> processArguments() {
    std::vector<std::string> arguments;
    Linux::Fd fd(Linux::retryOnEintr([] { return ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC); }));
    std::string text;
    if (!fd.valid() || !Linux::readAll(fd.get(), text))
        return arguments;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        arguments.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return arguments;
}

} // namespace Ostrel::Host
