#pragma once

// The benchmarks' commands (peers such as tar, and the preparation): run through the shell, the
// program ending when one fails, so that a ratio never stands on a run that did not happen.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace OstrelBench {

inline void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// The command's time from its start to its end, in seconds.
inline double timedShell(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    shell(command);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace OstrelBench
