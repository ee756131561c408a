// Reading one value from a hive of 10,000 keys while no other process changes it, against the
// same read when the hive file has changed before every read (a forced reparse, the peer).
// Printed at the end:
//   time ratio cached / reparse (target: at most 0.01: an unchanged hive is never parsed again)
//   hive parses during the cached reads of the store (target: 0)
// Two layers are measured: the path function getIntValue (open, query, close through the
// wrapper) and the store's query on an open handle.

#include "bench/support/ratioreporter.h"
#include "ostrellib/platform/host/regstore.h"
#include "ostrellib/platform/registry.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace Reg = Ostrel::WinApi::Registry;
namespace Store = Ostrel::Host::Registry;
using Ostrel::String;

namespace {

constexpr int kKeys = 10000;
std::string g_hive;

// A machine in prefix whose HKLM holds kKeys keys, each with a number and a text.
void makeMachine(const std::string& prefix) {
    std::filesystem::create_directories(prefix + "/registry");
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench]\r\n\r\n";
    char line[160];
    for (int i = 0; i < kKeys; ++i) {
        std::snprintf(line, sizeof line,
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\Key%05d]\r\n\"Value\"=dword:%08x\r\n\"Name\"=\"text %d\"\r\n\r\n", i,
                      i, i);
        text += line;
    }
    g_hive = prefix + "/registry/HKEY_LOCAL_MACHINE.reg";
    std::ofstream(g_hive, std::ios::binary) << text;
}

void touchHive() { std::filesystem::last_write_time(g_hive, std::filesystem::file_time_type::clock::now()); }

const String kPath(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\Key05000");

void wrapperCached(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Reg::getIntValue(kPath, u"Value").valueOr(-1));
}

void wrapperReparse(benchmark::State& state) {
    for (auto _ : state) {
        touchHive();
        benchmark::DoNotOptimize(Reg::getIntValue(kPath, u"Value").valueOr(-1));
    }
}

void storeRead(benchmark::State& state, bool touch) {
    Store::KeyHandle key = 0;
    if (Store::openKey(Store::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bench\\Key05000", Store::KEY_READ, &key) != 0) {
        state.SkipWithError("cannot open the key");
        return;
    }
    const std::uint64_t parsesBefore = Store::hiveParseCount();
    for (auto _ : state) {
        if (touch)
            touchHive();
        std::uint32_t value = 0;
        std::uint32_t size = sizeof value;
        benchmark::DoNotOptimize(Store::queryValue(key, u"Value", nullptr, reinterpret_cast<std::uint8_t*>(&value), &size));
        benchmark::DoNotOptimize(value);
    }
    state.counters["parses"] = double(Store::hiveParseCount() - parsesBefore);
    Store::closeKey(key);
}

void storeCached(benchmark::State& state) { storeRead(state, false); }
void storeReparse(benchmark::State& state) { storeRead(state, true); }

} // namespace

int main(int argc, char** argv) {
    const Ostrel::Test::ScopedPrefix prefix;
    makeMachine(prefix.path());
    benchmark::RegisterBenchmark("getIntValue/cached", wrapperCached);
    benchmark::RegisterBenchmark("getIntValue/reparse", wrapperReparse);
    benchmark::RegisterBenchmark("storeQuery/cached", storeCached);
    benchmark::RegisterBenchmark("storeQuery/reparse", storeReparse);
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    for (const char* name : {"getIntValue", "storeQuery"}) {
        const std::string base(name);
        const std::optional<double> ratio = reporter.ratio(base + "/cached", base + "/reparse");
        if (!ratio)
            continue;
        std::printf("%-12s time cached/reparse = %.5f (hive of %d keys; target <= 0.01)%s\n", name, *ratio, kKeys,
                    *ratio <= 0.01 ? "" : "  MISSED");
    }
    if (const std::optional<double> parses = reporter.counter("storeQuery/cached", "parses"))
        std::printf("storeQuery   hive parses during the cached reads = %.0f (target 0)%s\n", *parses,
                    *parses == 0 ? "" : "  MISSED");
    benchmark::Shutdown();
    return 0;
}
