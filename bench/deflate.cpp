// Deflate and inflate of a 256 MiB mixed payload (text-like runs, random bytes, runs of one byte)
// through DeflateOutputStream and DeflateInputStream, against Python's zlib module, which calls the
// same zlib library (both versions are printed). Python times only its own zlib.compress and
// zlib.decompress calls; the payload file is read before its clock starts. Printed at the end:
//   throughput ratio ours / Python for deflate and inflate (target: at least 0.95)
// Our side writes into and reads from memory streams over buffers made before the clock starts, as
// Python's side works on bytes objects in memory.

#include "bench/support/ratioreporter.h"
#include "bench/support/writefile.h"
#include "ostrellib/io/deflatestream.h"
#include "ostrellib/io/memorystream.h"
#include "tests/support/payload.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>
#include <zlib.h> // ZLIB_VERSION only: the library itself is called through OstrelLib

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Io;

namespace {

constexpr size_t kPayloadSize = size_t(256) << 20;

std::vector<uint8_t> g_payload;
std::vector<uint8_t> g_compressed; // what our deflate produced, the input of both inflates
std::vector<uint8_t> g_scratch;
std::string g_folder;

int64_t deflateOurs() {
    MemoryOutputStream* target = new MemoryOutputStream(g_scratch.data(), int64_t(g_scratch.size()));
    DeflateOutputStream out{AutoPtr<BinaryOutputStream>(target)};
    out.write(g_payload.data(), int64_t(g_payload.size()));
    return out.close();
}

void BM_deflate_ours(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(deflateOurs());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadSize));
}

void BM_inflate_ours(benchmark::State& state) {
    for (auto _ : state) {
        DeflateInputStream in(
            AutoPtr<BinaryInputStream>(new MemoryInputStream(g_compressed.data(), int64_t(g_compressed.size()))));
        const int64_t got = in.read(g_scratch.data(), int64_t(kPayloadSize));
        if (got != int64_t(kPayloadSize))
            state.SkipWithError("inflated size differs");
        benchmark::DoNotOptimize(g_scratch.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadSize));
}

// One Python run per iteration; its own clock around the one call is the iteration's time.
double runPython(const char* operation) {
    const std::string command = "python3 '" + g_folder + "/peer.py' " + operation + " '" + g_folder + "'";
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadSize));
}

void BM_deflate_python(benchmark::State& state) { pythonBenchmark(state, "deflate"); }
void BM_inflate_python(benchmark::State& state) { pythonBenchmark(state, "inflate"); }

const char* const kPeer = R"PY(
import sys, time, zlib
op, folder = sys.argv[1], sys.argv[2]
if op == 'version':
    print(zlib.ZLIB_RUNTIME_VERSION)
elif op == 'deflate':
    data = open(folder + '/payload', 'rb').read()
    start = time.perf_counter()
    out = zlib.compress(data)
    print(time.perf_counter() - start)
else:
    data = open(folder + '/compressed', 'rb').read()
    start = time.perf_counter()
    out = zlib.decompress(data)
    print(time.perf_counter() - start)
)PY";

} // namespace

BENCHMARK(BM_deflate_ours)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deflate_python)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_ours)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_python)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const Ostrel::Test::TempFolder folder;
    g_folder = folder.path();
    g_payload = Ostrel::Test::mixedPayload(kPayloadSize, 1);
    g_scratch.assign(kPayloadSize + kPayloadSize / 100 + (1 << 20), 0);
    const int64_t compressedSize = deflateOurs();
    g_compressed.assign(g_scratch.begin(), g_scratch.begin() + compressedSize);
    OstrelBench::writeFile(g_folder + "/payload", g_payload.data(), g_payload.size());
    OstrelBench::writeFile(g_folder + "/compressed", g_compressed.data(), g_compressed.size());
    OstrelBench::writeFile(g_folder + "/peer.py", kPeer, std::strlen(kPeer));

    std::string pythonVersion = "?";
    if (FILE* pipe = ::popen(("python3 '" + g_folder + "/peer.py' version x").c_str(), "r")) {
        char line[64] = {0};
        if (std::fgets(line, sizeof line, pipe))
            pythonVersion = std::string(line, std::strcspn(line, "\n"));
        ::pclose(pipe);
    }
    std::printf("zlib: ours built against %s, Python's zlib runs %s; payload %zu MiB, compressed to %.1f%%\n",
                ZLIB_VERSION, pythonVersion.c_str(), kPayloadSize >> 20,
                100.0 * double(compressedSize) / double(kPayloadSize));

    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* operation : {"deflate", "inflate"}) {
        // Throughput: the peer's time over ours.
        const std::optional<double> found =
            reporter.ratio(std::string("BM_") + operation + "_python", std::string("BM_") + operation + "_ours");
        if (!found)
            continue;
        const double ratio = *found;
        std::printf("throughput ratio %s ours / Python zlib: %.3f (target: at least 0.95) %s\n", operation, ratio,
                    ratio >= 0.95 ? "ok" : "BELOW TARGET");
    }
    return 0;
}
