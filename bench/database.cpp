// The installation database with 100,000 entries (about 8 MB of XML), against Python's
// ElementTree on the same file: InstallationDatabase::fromXml against ElementTree's parse, and
// toXml against its serialisation (ElementTree.tostring as text). Python times only its own calls;
// the file is read before its clock starts. Our side reads from the String that load would pass and
// writes the String that save converts, so neither side counts the disk; neither counts freeing
// the result. Printed at the end:
//   fromXml / ElementTree parse (target: 0.7 or less)
//   toXml / ElementTree serialisation (target: 0.3 or less)
// and, for orientation, load (file, decoding and fromXml) against the same parse.

#include "bench/support/ratioreporter.h"
#include "bench/support/writefile.h"
#include "ostreldeploy/shared/installationdatabase.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

using namespace Ostrel;

namespace {

constexpr int kComponents = 2000;
constexpr int kEntriesPerComponent = 50;

std::string g_folder;
AutoPtr<InstallationDatabase> g_database;
String g_text;

String number(int value) { return String(std::to_wstring(value).c_str()); }

// A database shaped like a large install: per component its folders, files and registry values.
AutoPtr<InstallationDatabase> largeDatabase() {
    AutoPtr<InstallationDatabase> database(new InstallationDatabase());
    database->addFile(Io::Path(u"C:/Program Files/Ostrel/3rd-party-licenses.txt"));
    database->addRegistryKey(u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer");
    for (int c = 0; c < kComponents; ++c) {
        SharedPtr<DatabaseComponentEntry> component =
            database->addComponent(String(u"Component") + number(c), String(u"Component & Tools ") + number(c), u"3 (Hotfix 1)");
        component->addTags({u"OstrelForMax", u"OstrelForMaya"});
        component->setCorrupted(c % 7 == 0);
        const String folder = String(u"C:/Program Files/Autodesk/3ds Max 2017/plugins/Ostrel/component") + number(c);
        component->addDirectory(Io::Path(folder + String(u"/")));
        for (int e = 1; e < kEntriesPerComponent; ++e) {
            if (e % 10 == 0)
                component->addRegistryValue(String(u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer\\C") + number(c),
                                            String(u"Value") + number(e));
            else
                component->addFile(Io::Path(folder + String(u"/file") + number(e) + String(u".dll")));
        }
    }
    return database;
}

// Freeing what was read or written is left out of the time, as Python's clock stops before its
// tree or text is freed.
void BM_fromXml_ours(benchmark::State& state) {
    for (auto _ : state) {
        InstallationDatabase::ReadResult read = InstallationDatabase::fromXml(g_text);
        if (read.failed)
            state.SkipWithError("did not read");
        benchmark::DoNotOptimize(read.database.get());
        state.PauseTiming();
        read.database = nullptr;
        state.ResumeTiming();
    }
}

void BM_load_ours(benchmark::State& state) {
    const Io::Path path(String::fromUtf8((g_folder + "/OstrelRemove.xml").c_str()));
    for (auto _ : state) {
        InstallationDatabase::ReadResult read = InstallationDatabase::load(path);
        if (read.failed)
            state.SkipWithError("did not load");
        benchmark::DoNotOptimize(read.database.get());
        state.PauseTiming();
        read.database = nullptr;
        state.ResumeTiming();
    }
}

void BM_toXml_ours(benchmark::State& state) {
    for (auto _ : state) {
        String text = g_database->toXml();
        benchmark::DoNotOptimize(text.getData());
        state.PauseTiming();
        text = String();
        state.ResumeTiming();
    }
}

double runPython(const char* operation) {
    const std::string command = "/usr/bin/python3 '" + g_folder + "/peer.py' " + operation + " '" + g_folder + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    double seconds = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1)
            seconds = -1;
        ::pclose(pipe);
    }
    return seconds;
}

void pythonBenchmark(benchmark::State& state, const char* operation) {
    for (auto _ : state) {
        const double seconds = runPython(operation);
        if (seconds <= 0) {
            state.SkipWithError("python3 failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_fromXml_python(benchmark::State& state) { pythonBenchmark(state, "parse"); }
void BM_toXml_python(benchmark::State& state) { pythonBenchmark(state, "serialise"); }

const char* const kPeer = R"PY(
import sys, time
import xml.etree.ElementTree as ET
op, folder = sys.argv[1], sys.argv[2]
data = open(folder + '/OstrelRemove.xml', 'rb').read()
if op == 'parse':
    start = time.perf_counter()
    root = ET.fromstring(data)
    print(time.perf_counter() - start)
else:
    root = ET.fromstring(data)
    start = time.perf_counter()
    text = ET.tostring(root, encoding='unicode')
    print(time.perf_counter() - start)
)PY";

} // namespace

BENCHMARK(BM_fromXml_ours)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fromXml_python)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_ours)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_toXml_ours)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_toXml_python)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const Ostrel::Test::ScopedPrefix prefix;
    const Ostrel::Test::TempFolder folder;
    g_folder = folder.path();
    g_database = largeDatabase();
    g_text = g_database->toXml();
    const String::CharBuffer<char> bytes = g_text.toUtf8();
    OstrelBench::writeFile(g_folder + "/OstrelRemove.xml", bytes.get(), size_t(bytes.getLength()));
    OstrelBench::writeFile(g_folder + "/peer.py", kPeer, std::strlen(kPeer));
    std::printf("database: %d components, %d entries, %.1f MB of XML\n", kComponents,
                kComponents * kEntriesPerComponent + 2, double(bytes.getLength()) / 1e6);

    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct Line {
        const char* ours;
        const char* peer;
        const char* label;
        double target;
    };
    for (const Line& line : {Line{"BM_fromXml_ours", "BM_fromXml_python", "fromXml / ElementTree parse", 0.7},
                             Line{"BM_toXml_ours", "BM_toXml_python", "toXml / ElementTree serialisation", 0.3},
                             Line{"BM_load_ours", "BM_fromXml_python", "load / ElementTree parse (orientation)", 0}}) {
        const std::optional<double> ratio = reporter.ratio(line.ours, line.peer);
        if (!ratio)
            continue;
        if (line.target > 0)
            std::printf("%s: %.3f (target: %.1f or less) %s\n", line.label, *ratio, line.target,
                        *ratio <= line.target ? "ok" : "ABOVE TARGET");
        else
            std::printf("%s: %.3f\n", line.label, *ratio);
    }
    return 0;
}
