// The install context's installPackedFolder against tar on the same files: 10,000 small files
// (64 to 2,000 bytes, 100 folders two levels deep) from a data pack in memory into an empty folder
// of a machine prefix, with the recording of each file and folder into a database entry, against
// `tar -xf` of an uncompressed tar of the same tree into an empty folder (a process, started and
// waited for). Both write to a memory file system when the machine has one (/dev/shm), so that
// the disk does not decide. The best of several runs counts. Target: our time at most 3x tar's.

#include "bench/support/ratioreporter.h"
#include "bench/support/shell.h"
#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/installcontext.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "tests/support/filetext.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Ostrel;
namespace fs = std::filesystem;

namespace {

std::string g_work;
std::vector<uint8_t> g_pack;

class QuietLogger : public InstallerLogger {
public:
    void setStatus(const String&) override {}
    bool showsStatus() const override { return false; }
    void display(const String&, int32_t) override {}
};

using OstrelBench::shell;

void prepare() {
    std::printf("preparing the tree, the pack and the tar in %s\n", g_work.c_str());
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 10000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::string content;
        const size_t size = 64 + state % 1937;
        while (content.size() < size)
            content += "file " + std::to_string(i) + " line " + std::to_string(content.size()) + "\n";
        content.resize(size);
        Ostrel::Test::writeText(g_work + "/tree/LUT/d" + std::to_string(i % 10) + "/s" + std::to_string(i % 100) + "/f" +
                                    std::to_string(i) + ".cube",
                                content);
    }
    shell(std::string(OSTREL_PACK_TOOL) + " create " + g_work + "/files.pack " + g_work + "/tree --seed 3 > /dev/null");
    shell("tar -cf " + g_work + "/files.tar -C " + g_work + "/tree/LUT .");
    const std::string bytes = Ostrel::Test::readText(g_work + "/files.pack");
    g_pack.assign(bytes.begin(), bytes.end());
}

void untar(benchmark::State& state) {
    OstrelBench::timeIntoEmptyFolder(state, "tar -xf " + g_work + "/files.tar -C", g_work + "/tar-out");
}

void installFolder(benchmark::State& state) {
    const std::string target = g_work + "/prefix/drive_c/Program Files/Ostrel/lut";
    double best = HUGE_VAL;
    for (auto _ : state) {
        fs::remove_all(target);
        QuietLogger logger;
        InstallerData data(ArrayView<const uint8_t>(g_pack.data(), int64_t(g_pack.size())));
        InstallationDatabase database;
        SharedPtr<DatabaseComponentEntry> entry = database.addComponent(u"LUT", u"LUT bundle", u"3");
        InstallContext context(logger, &data, &database, u"max", u"3");
        context.beginComponent(u"LUT bundle", Io::Path(u"C:/Program Files/Ostrel/lut"), entry);
        const auto start = std::chrono::steady_clock::now();
        context.installPackedFolder(Io::Path(), Io::Path(u"LUT"), {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (context.endComponent() != 0 || entry->getEntries().size != 10000 + 111) {
            state.SkipWithError("the install failed");
            return;
        }
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["best"] = best;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Ostrel::Test::TempFolder work(fs::is_directory("/dev/shm") ? "/dev/shm" : "");
    g_work = work.path();
    const Ostrel::Test::ScopedEnv prefix("OSTREL_PREFIX", g_work + "/prefix");
    fs::create_directories(g_work + "/prefix/drive_c/Program Files/Ostrel");
    prepare();
    benchmark::RegisterBenchmark("10,000 files/tar -xf", untar)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("10,000 files/installPackedFolder", installFolder)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.counter("10,000 files/installPackedFolder", "best").value_or(0.0);
    const double tar = reporter.counter("10,000 files/tar -xf", "best").value_or(0.0);
    std::printf("\nbest times (s): installPackedFolder %.4f, tar -xf %.4f\n", ours, tar);
    std::printf("installPackedFolder of 10,000 small files, our time / tar -xf (target 3x or less): %.2fx\n",
                tar > 0 ? ours / tar : 0.0);
    benchmark::Shutdown();
    return 0;
}
