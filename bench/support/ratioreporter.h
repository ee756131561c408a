#pragma once

// What every benchmark here ends with: our time set against a named peer's, both measured in the
// same run. RatioReporter prints the usual table and keeps the real time per iteration of every
// run that did not fail, under the name it was registered with ("pairs/ostrel") and under its full
// name, which adds arguments and thread counts ("pairs/ostrel/real_time/threads:8").
//
//     OstrelBench::RatioReporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//     reporter.printRatios("SimpleLock time against std::mutex:", "/std::mutex", "/SimpleLock", 40);
//     if (const std::optional<double> ratio = reporter.ratio("find/String", "find/u16string")) ...

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OstrelBench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A repeated run counts by its median, reported after the repetitions themselves.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.iterations <= 0 || (run.run_type != Run::RT_Iteration && !median) || run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            m_byFullName[run.run_name.str()] = run.GetAdjustedRealTime();
            m_byName[name] = run.GetAdjustedRealTime();
            for (const auto& [counterName, counter] : run.counters)
                m_counters[name + "#" + counterName] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The real time per iteration of the run registered under name (of its last run, when it ran
    // with several arguments or thread counts), or else of the run with that full name ("f/2").
    std::optional<double> time(const std::string& name) const {
        const std::optional<double> registered = lookUp(m_byName, name);
        return registered ? registered : lookUp(m_byFullName, name);
    }

    // A user counter of that run.
    std::optional<double> counter(const std::string& name, const std::string& counterName) const {
        return lookUp(m_counters, name + "#" + counterName);
    }

    // Our time divided by the peer's; nothing when either did not run.
    std::optional<double> ratio(const std::string& ours, const std::string& peer) const {
        const std::optional<double> ourTime = time(ours);
        const std::optional<double> peerTime = time(peer);
        if (!ourTime || !peerTime)
            return std::nullopt;
        return *ourTime / *peerTime;
    }

    // The heading, then for every run whose full name holds peerTag the line "  <our run> <ratio>x",
    // our run being the one named alike with ourTag in the place of peerTag.
    void printRatios(const char* heading, const std::string& peerTag, const std::string& ourTag, int width) const {
        std::printf("\n%s\n", heading);
        for (const auto& [name, peerTime] : m_byFullName) {
            const size_t at = name.find(peerTag);
            if (at == std::string::npos)
                continue;
            std::string ourName = name;
            ourName.replace(at, peerTag.size(), ourTag);
            if (const std::optional<double> ourTime = lookUp(m_byFullName, ourName))
                std::printf("  %-*s %.2fx\n", width, ourName.c_str(), *ourTime / peerTime);
        }
    }

private:
    static std::optional<double> lookUp(const std::map<std::string, double>& times, const std::string& name) {
        const auto found = times.find(name);
        return found == times.end() ? std::nullopt : std::optional<double>(found->second);
    }

    std::map<std::string, double> m_byName;
    std::map<std::string, double> m_byFullName;
    std::map<std::string, double> m_counters;
};

} // namespace OstrelBench
