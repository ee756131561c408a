// The 256-bit hash and MD5 against OpenSSL's SHA-256 and MD5 (EVP interface) on 1 MiB and on
// 64 bytes. Prints the ratio of OpenSSL's time to ours (higher is better; aim 0.8x for the hash,
// 0.85x for MD5). Both pick their SHA-256 code at run time: ours and OpenSSL's use the processor's
// SHA instructions where it has them. The hash's portable path is measured beside them.

#include "bench/support/ratioreporter.h"
#include "ostrellib/utility/hashes.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The seed is fixed, so calls with the same size return the same bytes and both sides hash equal
// data. Each byte is the low 8 bits of one 32-bit engine output.
std::vector<uint8_t> payload(size_t size) {
    std::mt19937 engine(5);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(engine());
    return bytes;
}

void openssl(benchmark::State& state, const EVP_MD* md) {
    const std::vector<uint8_t> data = payload(size_t(state.range(0)));
    // Sized for the largest EVP digest, since this function serves both SHA-256 (32 bytes) and MD5
    // (16 bytes).
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        // The one-shot call sets up and releases its digest context each time; that cost is part
        // of the measurement and weighs more on 64 bytes than on 1 MiB.
        EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Selects the path before the timed loop. If the path is refused, the benchmark is reported as
// skipped instead of measuring some other path under this name.
void hash256(benchmark::State& state, Ostrel::Detail::Hash256Path path) {
    if (!Ostrel::Detail::setHash256Path(path)) {
        state.SkipWithError("the processor cannot take this path");
        return;
    }
    const std::vector<uint8_t> data = payload(size_t(state.range(0)));
    for (auto _ : state) {
        // The length is passed as an int; the largest size registered here is 1,048,576, well
        // within its range.
        Ostrel::Array<uint8_t> digest = Ostrel::getOstrelHash256AsBinary(data.data(), int(data.size()));
        benchmark::DoNotOptimize(digest.data);
    }
    // The selected path outlives this function, so it is put back; otherwise a later user of the
    // hash would still run on the portable path.
    Ostrel::Detail::setHash256Path(Ostrel::Detail::Hash256Path::AUTOMATIC);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void md5(benchmark::State& state) {
    const std::vector<uint8_t> data = payload(size_t(state.range(0)));
    for (auto _ : state) {
        Ostrel::String digest = Ostrel::getMd5AsString(Ostrel::ArrayView<const uint8_t>(data.data(), int64_t(data.size())));
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

int main(int argc, char** argv) {
    for (const int64_t size : {int64_t(1) << 20, int64_t(64)}) {
        // The name parts must match the strings rebuilt for the ratios below: "sha256" + "/64 B" +
        // "/OpenSSL" here is "sha256/64 B/OpenSSL" there.
        const std::string suffix = size == 64 ? "/64 B" : "/1 MiB";
        benchmark::RegisterBenchmark(("sha256" + suffix + "/OpenSSL").c_str(), openssl, EVP_sha256())->Arg(size);
        benchmark::RegisterBenchmark(("sha256" + suffix + "/Hash256").c_str(), hash256, Ostrel::Detail::Hash256Path::AUTOMATIC)->Arg(size);
        benchmark::RegisterBenchmark(("sha256" + suffix + "/Hash256 portable").c_str(), hash256, Ostrel::Detail::Hash256Path::PORTABLE)->Arg(size);
        benchmark::RegisterBenchmark(("md5" + suffix + "/OpenSSL").c_str(), openssl, EVP_md5())->Arg(size);
        benchmark::RegisterBenchmark(("md5" + suffix + "/getMd5AsString").c_str(), md5)->Arg(size);
    }
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOpenSSL's time against ours (higher is better; aim 0.8x for Hash256, 0.85x for MD5 on 1 MiB):\n");
    for (const char* size : {"1 MiB", "64 B"}) {
        const std::string s = size;
        for (const char* ours : {"Hash256", "Hash256 portable"})
            if (const auto r = reporter.ratio("sha256/" + s + "/OpenSSL", "sha256/" + s + "/" + ours))
                std::printf("  %-6s %-17s %.2fx\n", size, ours, *r);
        // A ratio is empty when it cannot be formed, and its line is then left out.
        if (const auto r = reporter.ratio("md5/" + s + "/OpenSSL", "md5/" + s + "/getMd5AsString"))
            std::printf("  %-6s %-17s %.2fx\n", size, "MD5", *r);
    }
    benchmark::Shutdown();
    return 0;
}
