#pragma once

// The benchmarks' commands (peers such as tar, and the preparation): run through the shell, the
// program ending when one fails, so that a ratio never stands on a run that did not happen.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A benchmark of an unpacking command: each iteration empties the folder out, runs command with out
// (quoted) appended and counts the command's time; the counter "best" holds the shortest. The
// folder goes at the end.
inline void timeIntoEmptyFolder(benchmark::State& state, const std::string& command, const std::string& out) {
    double best = HUGE_VAL;
    for (auto _ : state) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const double seconds = timedShell(command + " '" + out + "'");
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["best"] = best;
    std::filesystem::remove_all(out);
}

} // namespace OstrelBench
