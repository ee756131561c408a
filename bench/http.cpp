// A 256 MiB download from a loopback server that is not the bottleneck (Python's http.server
// sending the file with sendfile): makeHttpRequestGET into forwardStreamToFile against
// `curl -s -o` into the same folder. Printed at the end:
//   throughput ratio ours / curl (target: at least 0.8)
// curl's time includes starting its process (a few milliseconds against the transfer's hundreds).

#include "bench/support/ratioreporter.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/net/http.h"
#include "tests/support/payload.h"
#include "tests/support/portpeer.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace Ostrel;

namespace {

// 256 * 1,048,576 = 268,435,456 bytes; both sides check the length they received against it.
constexpr size_t kSize = size_t(256) << 20;

// Set in main before the benchmarks run, because the benchmarks are registered earlier, during
// static initialization.
std::string g_folder;
std::string g_url;

void BM_download_ours(benchmark::State& state) {
    const Io::Path target(String::fromUtf8((g_folder + "/ours.bin").c_str()));
    for (auto _ : state) {
        AutoPtr<HttpInputStream> body = makeHttpRequestGET(String::fromUtf8(g_url.c_str()), 60000);
        // The byte count returned is the check that the whole body arrived; a shorter transfer
        // would otherwise look like a faster one.
        if (Io::forwardStreamToFile(*body, target) != int64_t(kSize))
            state.SkipWithError("short download");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_download_curl(benchmark::State& state) {
    // The quotes keep the shell from splitting the path or the URL. Without -f, curl exits with 0
    // even on an HTTP error status, so the size check below is what notices a saved error page.
    const std::string command = "curl -s -o '" + g_folder + "/curl.bin' '" + g_url + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0 || std::filesystem::file_size(g_folder + "/curl.bin") != kSize)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// Real time is needed because the work of curl and of the server is done in other processes, whose
// processor time this one's does not include. Three iterations in three repetitions make nine
// downloads per side.
BENCHMARK(BM_download_curl)->Name("download/curl")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(BM_download_ours)->Name("download/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    // Clears the proxy settings for this process and for curl, which inherits its environment, so
    // that both go straight to the loopback server.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::unsetenv(name);
    // Declared before the server, so it is destroyed after it and the folder stays in place while
    // the server runs.
    Test::TempFolder folder;
    g_folder = folder.path();
    {
        // The block frees the 256 MiB vector before anything is measured. The stream is a
        // temporary, closed at the end of its statement, so the file is complete before the server
        // starts.
        const std::vector<uint8_t> payload = Test::mixedPayload(kSize, 11);
        std::ofstream(g_folder + "/payload.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
    }
    // The same port file is named to the script and to PortPeer, which is how the port in the URL
    // below becomes known.
    const Test::PortPeer server("/usr/bin/python3 " OSTREL_NET_TEST_DIR "/httpserver.py " + g_folder + "/port",
                                g_folder + "/port");
    const std::string port = std::to_string(server.port());
    // The folder's path follows "/file" directly, so it must be absolute: "/tmp/a" would give
    // "/file/tmp/a/payload.bin".
    g_url = "http://127.0.0.1:" + port + "/file" + g_folder + "/payload.bin";

    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Curl's time over ours, which is our throughput over curl's as both move the same bytes. If
    // either side did not run, 0.00x is printed.
    const std::optional<double> ratio = reporter.ratio("download/curl", "download/ours");
    std::printf("\n256 MiB over loopback, makeHttpRequestGET into forwardStreamToFile against curl -s -o: "
                "throughput %.2fx of curl's (target: at least 0.8)\n",
                ratio.value_or(0.0));
    return 0;
}
