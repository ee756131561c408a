// Recursive listing of a tree of 100,000 files (1,000 folders of 100 files, three levels deep):
// Io::getFiles with RECURSIVE against `find DIR -type f` on the same tree, in the same run, with a
// warm cache. getFiles is measured on a native path and on the same tree reached through drive C
// of the machine prefix (where every folder is also mapped and checked). Printed at the end:
//   time ratio getFiles / find (target: at most 2)

#include "bench/support/ratioreporter.h"
#include "ostrellib/io/filesystem.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Ostrel;

constexpr int kFolderFanOut = 10; // 10 x 10 x 10 leaf folders
constexpr int kFilesPerFolder = 100;
constexpr int64_t kFileCount = int64_t(kFolderFanOut) * kFolderFanOut * kFolderFanOut * kFilesPerFolder;

std::string g_tree;

void makeTree(const std::string& root) {
    for (int a = 0; a < kFolderFanOut; ++a)
        for (int b = 0; b < kFolderFanOut; ++b)
            for (int c = 0; c < kFolderFanOut; ++c) {
                const std::string folder =
                    root + "/Top" + std::to_string(a) + "/mid" + std::to_string(b) + "/Leaf" + std::to_string(c);
                fs::create_directories(folder);
                for (int f = 0; f < kFilesPerFolder; ++f) {
                    const std::string file = folder + "/image_" + std::to_string(f) + (f % 2 ? ".png" : ".EXR");
                    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    if (fd >= 0)
                        ::close(fd);
                }
            }
}

void listWith(benchmark::State& state, const Io::Path& root) {
    int64_t found = 0;
    for (auto _ : state) {
        const Stack<Io::Path> files = Io::getFiles(root, Io::RECURSIVE);
        found = files.size;
        benchmark::DoNotOptimize(files.data);
    }
    if (found != kFileCount)
        state.SkipWithError(("listed " + std::to_string(found) + " files").c_str());
}

void getFilesNative(benchmark::State& state) { listWith(state, Io::Path(String::fromUtf8(g_tree.c_str()))); }

void getFilesDrive(benchmark::State& state) { listWith(state, Io::Path(String(u"C:/tree"))); }

void findFiles(benchmark::State& state) {
    const std::string command = "find '" + g_tree + "' -type f > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("find failed");
    }
}

} // namespace

int main(int argc, char** argv) {
    const Ostrel::Test::ScopedPrefix prefix;
    g_tree = prefix.driveC() + "/tree";
    std::printf("making %lld files under %s\n", static_cast<long long>(kFileCount), g_tree.c_str());
    makeTree(g_tree);
    std::system(("find '" + g_tree + "' -type f > /dev/null").c_str()); // warm the cache

    benchmark::RegisterBenchmark("listing/find", findFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("listing/getFiles", getFilesNative)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("listing/getFilesDriveC", getFilesDrive)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    for (const char* ours : {"listing/getFiles", "listing/getFilesDriveC"}) {
        const std::optional<double> ratio = reporter.ratio(ours, "listing/find");
        if (!ratio)
            continue;
        std::printf("%-24s time %s / find = %.2f (target <= 2.0)%s\n", ours, ours + 8, *ratio,
                    *ratio <= 2.0 ? "" : "  MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
