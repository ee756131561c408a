// The additional-data download of a 256 MiB pack from a loopback HTTPS server that is not the
// bottleneck (the download tests' server, keeping the body in memory and writing it in 1 MiB
// pieces): downloadAdditionalData through a real install context (transfer into the temporary
// file, the length and status checks and the mount) against `curl -s -o` into the same folder,
// trusting the same test CA. Printed at the end:
//   throughput ratio ours / curl (target: at least 0.8)
// curl's time includes starting its process (a few milliseconds against the transfer's hundreds);
// the installer data's deletion of the downloaded file is left out of ours.

#include "bench/support/ratioreporter.h"
#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/installcontext.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "ostrellib/version.h"
#include "tests/support/filetext.h"
#include "tests/support/payload.h"
#include "tests/support/portpeer.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace Ostrel;

namespace {

constexpr size_t kSize = size_t(256) << 20; // the pack, within a few kilobytes

std::string g_folder;
std::string g_url;
std::string g_memoryPack;
uintmax_t g_packSize = 0;

class QuietLogger : public InstallerLogger {
public:
    void setStatus(const String&) override {}
    bool showsStatus() const override { return false; }
    void display(const String&, int32_t) override {}
};

void BM_download_ours(benchmark::State& state) {
    QuietLogger logger;
    for (auto _ : state) {
        std::optional<InstallerData> data;
        data.emplace(ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(g_memoryPack.data()), int64_t(g_memoryPack.size())));
        InstallationDatabase database;
        std::optional<InstallContext> context;
        context.emplace(logger, &*data, &database, String(u"max"), getLibVersion().toString(String()));
        context->beginComponent(String(u"Material Library"), Io::Path(String::fromUtf8(g_folder.c_str())),
                                SharedPtr<DatabaseComponentEntry>());
        if (!context->downloadAdditionalData(String(u"MaterialLibrary")))
            state.SkipWithError("download failed");
        state.PauseTiming();
        context->endComponent();
        context.reset();
        data.reset(); // deletes the downloaded file
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_packSize));
}

void BM_download_curl(benchmark::State& state) {
    const std::string command = "curl -s --cacert '" + g_folder + "/ca.pem' -o '" + g_folder + "/curl.bin' '" + g_url + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0 || std::filesystem::file_size(g_folder + "/curl.bin") != g_packSize)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_packSize));
}

BENCHMARK(BM_download_curl)->Name("download/curl")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(BM_download_ours)->Name("download/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

} // namespace

int main(int argc, char** argv) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::unsetenv(name);
    Test::ScopedPrefix prefix;
    Test::TempFolder folder;
    g_folder = folder.path();

    // a test CA that the machine prefix trusts, and a certificate for 127.0.0.1
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    if (!run("cd '" + g_folder + "' && (openssl req -x509" + ec + "-keyout ca.key -out ca.pem -days 2 -subj /CN=BenchCA "
             "&& openssl req" + ec + "-keyout good.key -out good.csr -subj /CN=good "
             "&& printf 'subjectAltName=IP:127.0.0.1\\n' > good.ext "
             "&& openssl x509 -req -in good.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out good.pem -days 2 "
             "-extfile good.ext) > /dev/null 2>&1")) {
        std::fprintf(stderr, "openssl failed\n");
        return 1;
    }
    std::filesystem::create_directories(prefix.path() + "/certificates");
    std::filesystem::copy_file(g_folder + "/ca.pem", prefix.path() + "/certificates/bench-ca.pem");

    // the served pack: one stored entry of 256 MiB less the pack's own bytes
    std::filesystem::create_directories(g_folder + "/source/materials");
    {
        const std::vector<uint8_t> payload = Test::mixedPayload(kSize - 4096, 11);
        std::ofstream(g_folder + "/source/materials/library.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
    }
    std::filesystem::create_directories(g_folder + "/memory");
    std::ofstream(g_folder + "/memory/license.txt") << "licence";
    if (!run(std::string(OSTREL_PACK_TOOL) + " create '" + g_folder + "/MaterialLibrary.pack' '" + g_folder +
             "/source' --seed 3 --store-ext bin > /dev/null") ||
        !run(std::string(OSTREL_PACK_TOOL) + " create '" + g_folder + "/memory.pack' '" + g_folder + "/memory' --seed 4 > /dev/null")) {
        std::fprintf(stderr, "the pack tool failed\n");
        return 1;
    }
    std::filesystem::remove_all(g_folder + "/source");
    g_packSize = std::filesystem::file_size(g_folder + "/MaterialLibrary.pack");
    g_memoryPack = Test::readText(g_folder + "/memory.pack");
    std::ofstream(g_folder + "/routes.json") << "{\"*\": {\"file\": \"" << g_folder << "/MaterialLibrary.pack\", \"block\": 1048576}}";

    const Test::PortPeer server("/usr/bin/python3 " OSTREL_DOWNLOAD_SERVER " '" + g_folder + "' '" + g_folder +
                                    "/good.pem' '" + g_folder + "/good.key'",
                                g_folder + "/port");
    const std::string port = std::to_string(server.port());
    const Test::ScopedEnv host("OSTREL_TEST_INSTALLER_HOST", "127.0.0.1:" + port);
    g_url = "https://127.0.0.1:" + port + "/MaterialLibrary";

    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::optional<double> ratio = reporter.ratio("download/curl", "download/ours");
    std::printf("\n256 MiB pack over loopback HTTPS, downloadAdditionalData (transfer, checks, mount) against "
                "curl -s -o: throughput %.2fx of curl's (target: at least 0.8)\n",
                ratio.value_or(0.0));
    return 0;
}
