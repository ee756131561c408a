#include "ostreldeploy/shared/shellhelpers.h"

#include "ostrellib/platform/commandline.h"
#include "ostrellib/platform/console.h"

#include <vector>

namespace Ostrel {

bool attachParentConsole() {
    if (!Console::attachParentConsole())
        return false;
    // reopening the standard streams on the console: the closed ones get the terminal or /dev/null
    Console::allocateConsole();
    return true;
}

bool allocateConsole() { return Console::allocateConsole(); }

bool hasStandardOutput() { return Console::hasStandardOutput(); }

void parseProcessCommandLine(CommandLine::Parser& parser) {
    const Stack<String> arguments = WinApi::getProcessArguments();
    std::vector<String::CharBuffer<wchar_t>> wide;
    std::vector<const wchar_t*> vector;
    for (const String& argument : arguments)
        wide.push_back(argument.toWide());
    for (const auto& argument : wide)
        vector.push_back(argument.get());
    parser.parseInput(CommandLine::Parser::wrapInputWindows(int(vector.size()), vector.data()));
}

} // namespace Ostrel
