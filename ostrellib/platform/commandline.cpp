#include "ostrellib/platform/commandline.h"

#include "ostrellib/platform/host/commandline.h"

namespace Ostrel::WinApi {

Stack<String> getProcessArguments() {
    Stack<String> arguments;
    for (const std::string& argument : Host::processArguments())
        arguments.push(String::fromUtf8(argument.c_str()));
    return arguments;
}

} // namespace Ostrel::WinApi
