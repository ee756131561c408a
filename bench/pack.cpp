// The data pack against tar on the same files, in a memory file system when the machine has one
// (/dev/shm), so that the disk does not decide:
//   mounting a pack of 100,000 entries (PackFileVfs from its file and from memory) against
//     `tar -tf` of an uncompressed tar of the same tree (target: our time at most 0.5x tar's);
//   extracting 512 MiB of stored entries with `ostrel-pack extract` against `tar -xf` of the same
//     files (target: at least 0.8x tar's throughput);
//   extracting 256 MiB of compressed entries against `tar -xzf` (target: at least 1.2x).
// Extraction runs both sides as processes into an empty folder. The best of several runs counts;
// the ratios are printed at the end.

#include "bench/support/ratioreporter.h"
#include "bench/support/shell.h"
#include "ostrellib/io/packfilevfs.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Ostrel;
namespace fs = std::filesystem;

namespace {

// Set once by prepare and read by the benchmarks when they build their paths and commands, so
// prepare has to run before them.
std::string g_work;
// The whole of many.pack, loaded at the end of prepare. mountPack hands out a view of this
// string's buffer, so the string must not change or be resized while a pack mounted from it
// exists.
std::string g_packBytes;

// The best of a run's iterations counts: kept as its counter "best" (seconds).
void setBest(benchmark::State& state, double best) { state.counters["best"] = best; }

using OstrelBench::shell;

void prepare(const std::string& folder) {
    g_work = folder;
    const fs::path work = g_work;
    std::printf("preparing the trees, packs and tars in %s\n", g_work.c_str());

    for (int i = 0; i < 100000; ++i) {
        std::string content;
        // Contents run from nothing to eight repeats: file 9 is empty, file 10 holds "entry 10 "
        // once, file 17 holds its text eight times.
        for (int k = 0; k < i % 9; ++k)
            content += "entry " + std::to_string(i) + " ";
        // 97 and 13 have no common factor, so the two remainders pair up in 97 * 13 = 1,261
        // different folders of 79 or 80 files. File 1 becomes d1/s1/f1.txt, the entry mountPack
        // looks up; a change of this naming has to be made there too.
        Ostrel::Test::writeText(work / "many" / ("d" + std::to_string(i % 97)) / ("s" + std::to_string(i % 13)) / ("f" + std::to_string(i) + ".txt"),
                  content);
    }
    // A xorshift generator with a fixed start, so that every run packs the same bytes. The start
    // must not be zero, because shifts and xors would then yield zero forever.
    uint64_t state = 88172645463325252ull;
    auto random = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 1024; ++i) {
        std::string content(512 * 1024, '\0');
        // The size is a multiple of 8, so the last copy ends exactly at the end of the content.
        for (size_t at = 0; at < content.size(); at += 8) {
            const uint64_t value = random();
            std::memcpy(content.data() + at, &value, 8);
        }
        Ostrel::Test::writeText(work / "stored" / ("d" + std::to_string(i % 16)) / ("f" + std::to_string(i) + ".bin"), content);
    }
    std::vector<std::string> words;
    // The product is taken first, then the remainder: i = 13 gives 102,947 % 100,003, thus
    // "word2944 ". The largest product, 4,999 * 7,919, still fits an int, and no two of the 5,000
    // words are equal.
    for (int i = 0; i < 5000; ++i)
        words.push_back("word" + std::to_string(i * 7919 % 100003) + " ");
    for (int i = 0; i < 512; ++i) {
        std::string content;
        // The last word may run past 512 KiB; the resize below cuts it, so that 512 files make
        // exactly 256 MiB.
        while (content.size() < 512 * 1024)
            content += words[random() % words.size()];
        content.resize(512 * 1024);
        Ostrel::Test::writeText(work / "compressed" / ("d" + std::to_string(i % 16)) / ("f" + std::to_string(i) + ".txt"), content);
    }
    const std::string tool = OSTREL_PACK_TOOL;
    const std::string w = g_work;
    shell(tool + " create " + w + "/many.pack " + w + "/many > /dev/null");
    // The limit lies far above the 524,288 bytes of each file, so all of them count as small
    // enough to be stored uncompressed.
    shell(tool + " create " + w + "/stored.pack " + w + "/stored --store-below 999999999 > /dev/null");
    shell(tool + " create " + w + "/compressed.pack " + w + "/compressed > /dev/null");
    shell("tar -cf " + w + "/many.tar -C " + w + "/many .");
    shell("tar -cf " + w + "/stored.tar -C " + w + "/stored .");
    shell("tar -czf " + w + "/compressed.tar.gz -C " + w + "/compressed .");
    std::ifstream in(w + "/many.pack", std::ios::binary);
    g_packBytes.resize(size_t(fs::file_size(w + "/many.pack")));
    in.read(g_packBytes.data(), std::streamsize(g_packBytes.size()));
}

void mountTar(benchmark::State& state) {
    // Starts at infinity so that the first iteration's time replaces it.
    double best = HUGE_VAL;
    for (auto _ : state) {
        const double seconds = OstrelBench::timedShell("tar -tf " + g_work + "/many.tar > /dev/null");
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    setBest(state, best);
}

// Times construction, one lookup and destruction: the pack is local to its branch, so it is gone
// before the clock is read again. The lookup's result goes to DoNotOptimize so that the compiler
// cannot drop it.
void mountPack(benchmark::State& state, bool fromMemory) {
    double best = HUGE_VAL;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (fromMemory) {
            PackFileVfs pack(ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(g_packBytes.data()), int64_t(g_packBytes.size())));
            benchmark::DoNotOptimize(pack.fileSize(Io::Path(String(u"d1/s1/f1.txt"))));
        } else {
            PackFileVfs pack(Io::Path(String::fromUtf8((g_work + "/many.pack").c_str())));
            benchmark::DoNotOptimize(pack.fileSize(Io::Path(String(u"d1/s1/f1.txt"))));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    setBest(state, best);
}

// The command must end where its target folder belongs (after tar's -C, or after the pack's name),
// since the folder is passed separately. All extraction runs share the one output folder, one
// after the other.
void extract(benchmark::State& state, const std::string& command) {
    OstrelBench::timeIntoEmptyFolder(state, command, g_work + "/out");
}

void printRatios(const OstrelBench::RatioReporter& reporter, std::vector<std::string> names) {
    // Names here must match those registered in main letter for letter; a name without a result
    // yields 0.
    auto best = [&reporter](const char* name) { return reporter.counter(name, "best").value_or(0.0); };
    std::printf("\nbest times (s):\n");
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (const std::optional<double> seconds = reporter.counter(name, "best"))
            std::printf("  %-40s %.4f\n", name.c_str(), *seconds);
    std::printf("\nmount 100,000 entries, our time / tar -tf (target 0.5x or less): from its file %.2fx, from memory %.2fx\n",
                best("mount/PackFileVfs from its file") / best("mount/tar -tf"),
                best("mount/PackFileVfs from memory") / best("mount/tar -tf"));
    // Both sides extract the same bytes, so the throughput ratio is the inverse of the time ratio,
    // tar's time on top: 0.4 s for tar and 0.5 s for ours give 0.80x.
    std::printf("extract 512 MiB stored, our throughput / tar -xf (target 0.8x or more): %.2fx\n",
                best("extract stored/tar -xf") / best("extract stored/ostrel-pack"));
    std::printf("extract 256 MiB compressed, our throughput / tar -xzf (target 1.2x or more): %.2fx\n",
                best("extract compressed/tar -xzf") / best("extract compressed/ostrel-pack"));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must outlive the benchmark runs, which work inside this folder.
    const Ostrel::Test::TempFolder work(fs::is_directory("/dev/shm") ? "/dev/shm" : "");
    prepare(work.path());
    const std::string tool = OSTREL_PACK_TOOL;
    const std::string w = g_work;
    // The body is a std::function so that lambdas with captured strings can stand in one table
    // with the plain function mountTar.
    struct Case {
        const char* name;
        std::function<void(benchmark::State&)> body;
        int iterations;
    };
    const Case cases[] = {
        {"mount/tar -tf", mountTar, 10},
        {"mount/PackFileVfs from its file", [](benchmark::State& s) { mountPack(s, false); }, 10},
        {"mount/PackFileVfs from memory", [](benchmark::State& s) { mountPack(s, true); }, 10},
        {"extract stored/tar -xf", [w](benchmark::State& s) { extract(s, "tar -xf " + w + "/stored.tar -C"); }, 5},
        {"extract stored/ostrel-pack", [w, tool](benchmark::State& s) { extract(s, tool + " extract " + w + "/stored.pack"); }, 5},
        {"extract compressed/tar -xzf", [w](benchmark::State& s) { extract(s, "tar -xzf " + w + "/compressed.tar.gz -C"); }, 5},
        {"extract compressed/ostrel-pack",
         [w, tool](benchmark::State& s) { extract(s, tool + " extract " + w + "/compressed.pack"); }, 5},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        // With manual time the library reports what the body passes to SetIterationTime, so
        // preparation inside an iteration can stay out of the result.
        benchmark::RegisterBenchmark(c.name, c.body)->UseManualTime()->Iterations(c.iterations)->Unit(benchmark::kMillisecond);
        names.push_back(c.name);
    }
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, names);
    benchmark::Shutdown();
    return 0;
}
