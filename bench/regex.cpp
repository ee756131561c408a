// RegExp against the standard library's std::wregex on the same subjects: a path, a URL and a
// version number, each with match (whole subject) and search. The raw peer gets its subjects
// already widened to wchar_t and keeps its match results; the wrapper starts from Strings and hands
// back a RegExpMatch with a copy of every group. Prints the ratio of the wrapper's time to the raw
// matcher's for each case (lower is better; 1.3x or less is the aim).
//
// What the wrapper adds: widening the subject unit by unit into a std::wstring, one stack check
// (thread-local after the first call), and the groups' Strings. The matcher itself, which walks
// its automaton recursively for every unit, is the bulk of both.

#include "bench/support/ratioreporter.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/utility/regexp.h"

#include <benchmark/benchmark.h>

#include <regex>
#include <string>

namespace {

struct Case {
    const char* name;
    const char16_t* pattern;
    const char16_t* subject;
};

const Case kCases[] = {
    {"path", u"([A-Za-z]:)?((?:/[^/]*)*)/([^/]*)\\.(\\w+)",
     u"C:/Program Files/Ostrel/Renderer/scripts/startup/ostrel_toolbar_macros.ms"},
    {"url", u"(\\w+)://([^/:]+)(:\\d+)?(/[^?]*)?(\\?.*)?",
     u"https://downloads.example.com:8443/installer/3.1/denoiser-data.zip?edition=pro&lang=en"},
    {"number", u"[A-Za-z ]*(\\d+)\\.(\\d+)(?:\\.(\\d+))?[a-z ]*",
     u"OstrelRenderer version 3.14159.2018 stable release"},
};

std::wstring widen(const char16_t* text) {
    std::wstring wide;
    for (; *text; ++text)
        wide.push_back(wchar_t(*text));
    return wide;
}

void rawMatch(benchmark::State& state, const Case& c, bool whole) {
    const std::wregex expression(widen(c.pattern), std::regex_constants::ECMAScript);
    const std::wstring subject = widen(c.subject);
    std::wsmatch result;
    for (auto _ : state) {
        const bool found = whole ? std::regex_match(subject, result, expression)
                                 : std::regex_search(subject, result, expression);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(result);
    }
}

void wrapperMatch(benchmark::State& state, const Case& c, bool whole) {
    const Ostrel::RegExp expression{Ostrel::String(c.pattern)};
    const Ostrel::String subject(c.subject);
    for (auto _ : state) {
        Ostrel::RegExpMatch found = whole ? expression.match(subject) : expression.search(subject);
        if (found.isEmpty())
            state.SkipWithError("no match");
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        for (const bool whole : {true, false}) {
            const std::string kind = std::string(whole ? "match/" : "search/") + c.name;
            benchmark::RegisterBenchmark((kind + "/wregex").c_str(), [&c, whole](benchmark::State& s) { rawMatch(s, c, whole); });
            benchmark::RegisterBenchmark((kind + "/RegExp").c_str(),
                                         [&c, whole](benchmark::State& s) { wrapperMatch(s, c, whole); });
        }
    }
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("RegExp time against raw std::wregex (lower is better, aim 1.3x or less):", "/wregex",
                         "/RegExp", 24);
    benchmark::Shutdown();
    return 0;
}
