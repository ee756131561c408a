#pragma once

// Running a real peer (python3, printf, date, a tool of ours) through the shell.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace Ostrel::Test {

// Runs a command line through the shell; returns its exit status (-1 when it could not start or did
// not exit) and puts its standard output into output.
inline int runCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    const int status = ::pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a command prints on standard output, without its final line ends.
inline std::string commandOutput(const std::string& command) {
    std::string output;
    runCommand(command, &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

} // namespace Ostrel::Test
