// A whole unattended install of the demo's packs, PluginSetup --acceptEulaAndAutoInstall from the
// process's start to its exit, on a fresh machine prefix seeded with 3ds Max 2017, against
// `tar -xzf` of a .tar.gz of the very tree that install writes, on the same disk (a process,
// started and waited for). Then the rerun over the installed tree (every component current but
// the material library). The best of several runs counts. Targets: the install at most 1.5x tar's
// time, the rerun under one second.

#include "bench/support/ratioreporter.h"
#include "bench/support/shell.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string g_work;

using OstrelBench::shell;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A new machine with 3ds Max 2017 at prefix.
void freshMachine(const std::string& prefix) {
    fs::remove_all(prefix);
    shell("OSTREL_PREFIX=" + quoted(prefix) + " " + OSTREL_REG_TOOL + " import " + quoted(g_work + "/seed.reg"));
    fs::create_directories(prefix + "/drive_c/Program Files/Autodesk/3ds Max 2017");
}

double runSetup(const std::string& prefix) {
    return OstrelBench::timedShell("cd " + quoted(g_work + "/work") + " && OSTREL_PREFIX=" + quoted(prefix) +
                                   " OSTREL_TEST_SYSROOT=" + quoted(g_work + "/sysroot") + " " + OSTREL_PLUGINSETUP +
                                   " --acceptEulaAndAutoInstall 2> /dev/null");
}

void prepare() {
    std::printf("preparing the machine, the packs and the tar in %s\n", g_work.c_str());
    fs::create_directories(g_work + "/work");
    fs::create_directories(g_work + "/sysroot");
    for (const char* pack : {"OstrelPluginSetupResource.pack", "MaterialLibrary"})
        fs::copy_file(std::string(OSTREL_DEMO_FOLDER) + "/" + pack, g_work + "/work/" + pack);
    std::FILE* seed = std::fopen((g_work + "/seed.reg").c_str(), "wb");
    std::fputs("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\19.0]\r\n"
               "\"Installdir\"=\"C:\\\\Program Files\\\\Autodesk\\\\3ds Max 2017\\\\\"\r\n",
               seed);
    std::fclose(seed);
    // the tree one install writes, as the peer's archive
    const std::string prefix = g_work + "/reference";
    freshMachine(prefix);
    runSetup(prefix);
    shell("tar -czf " + quoted(g_work + "/tree.tar.gz") + " -C " + quoted(prefix + "/drive_c") + " .");
}

void untar(benchmark::State& state) {
    OstrelBench::timeIntoEmptyFolder(state, "tar -xzf " + quoted(g_work + "/tree.tar.gz") + " -C", g_work + "/tar-out");
}

void install(benchmark::State& state) {
    const std::string prefix = g_work + "/machine";
    double best = HUGE_VAL;
    for (auto _ : state) {
        state.PauseTiming();
        freshMachine(prefix);
        state.ResumeTiming();
        const double seconds = runSetup(prefix);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["best"] = best;
}

void rerun(benchmark::State& state) {
    const std::string prefix = g_work + "/machine";
    double best = HUGE_VAL;
    for (auto _ : state) {
        const double seconds = runSetup(prefix);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["best"] = best;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Ostrel::Test::TempFolder work;
    g_work = work.path();
    prepare();
    benchmark::RegisterBenchmark("demo install/tar -xzf", untar)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("demo install/PluginSetup", install)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("demo install/PluginSetup rerun", rerun)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.counter("demo install/PluginSetup", "best").value_or(0.0);
    const double tar = reporter.counter("demo install/tar -xzf", "best").value_or(0.0);
    const double again = reporter.counter("demo install/PluginSetup rerun", "best").value_or(0.0);
    std::printf("\nbest times (s): install %.4f, tar -xzf %.4f, rerun %.4f\n", ours, tar, again);
    std::printf("whole install of the demo packs, our time / tar -xzf of the tree it writes (target 1.5x or less): %.2fx\n",
                tar > 0 ? ours / tar : 0.0);
    std::printf("rerun over the installed tree (target under 1 s): %.3f s\n", again);
    benchmark::Shutdown();
    return 0;
}
