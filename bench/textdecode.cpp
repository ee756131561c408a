// Decoding whole text files into UTF-16: TextInputStream::readAll against glibc's iconv(3), each
// side reading the same file (from the page cache) and producing a fresh UTF-16 result per run.
// Files of 64 MiB: UTF-8 (mostly ASCII with German, French and CJK words and some characters beyond
// the BMP), and the same text in UTF-16 little- and big-endian. iconv converts UTF-8 to UTF-16LE,
// and UTF-16LE/BE to UTF-16LE, into a worst-case buffer. Printed at the end:
//   throughput ratio ours / iconv per file (target: at least 0.5)

#include "bench/support/ratioreporter.h"
#include "bench/support/writefile.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/textstream.h"
#include "tests/support/tempfolder.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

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

constexpr size_t kTextUnits = size_t(32) << 20; // 64 MiB as UTF-16

std::string g_folder;
int64_t g_fileSize[3];

struct FileKind {
    const char* name;
    TextEncoding encoding;
    const char* iconvFrom;
};
const FileKind kKinds[] = {
    {"utf8", UTF8, "UTF-8"},
    {"utf16le", UTF16_LITTLE_ENDIAN, "UTF-16LE"},
    {"utf16be", UTF16_BIG_ENDIAN, "UTF-16BE"},
};

std::string fileOf(int kind) { return g_folder + "/" + kKinds[kind].name + ".txt"; }

std::u16string sampleText() {
    const char16_t* const words[] = {u"render ", u"pass ", u"Licht ", u"Größe ", u"été ", u"\u4e2d\u6587 ",
                                     u"\U0001F600 ", u"texture ", u"sample ", u"\n", u"0.25 ", u"shader "};
    std::u16string text;
    text.reserve(kTextUnits + 16);
    uint32_t state = 1;
    while (text.size() < kTextUnits) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % 12];
    }
    return text;
}

void BM_ours(benchmark::State& state) {
    const int kind = int(state.range(0));
    const Path path(String::fromUtf8(fileOf(kind).c_str()));
    for (auto _ : state) {
        TextInputStream in(path, kKinds[kind].encoding);
        const String text = in.readAll();
        benchmark::DoNotOptimize(text.getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_fileSize[kind]);
    state.SetLabel(kKinds[kind].name);
}

void BM_iconv(benchmark::State& state) {
    const int kind = int(state.range(0));
    iconv_t converter = ::iconv_open("UTF-16LE", kKinds[kind].iconvFrom);
    if (converter == iconv_t(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state) {
        FILE* file = std::fopen(fileOf(kind).c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const size_t size = size_t(std::ftell(file));
        std::fseek(file, 0, SEEK_SET);
        char* input = static_cast<char*>(std::malloc(size));
        const size_t got = std::fread(input, 1, size, file);
        std::fclose(file);
        const size_t capacity = 2 * size + 2;
        char* output = static_cast<char*>(std::malloc(capacity));
        char* in = input;
        size_t inLeft = got;
        char* out = output;
        size_t outLeft = capacity;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(converter, &in, &inLeft, &out, &outLeft) == size_t(-1))
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(output);
        std::free(input);
        std::free(output);
    }
    ::iconv_close(converter);
    state.SetBytesProcessed(int64_t(state.iterations()) * g_fileSize[kind]);
    state.SetLabel(kKinds[kind].name);
}

} // namespace

BENCHMARK(BM_ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_iconv)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const Ostrel::Test::TempFolder folder;
    g_folder = folder.path();
    {
        const std::u16string text = sampleText();
        const String string(text.c_str());
        const String::CharBuffer<char> utf8 = string.toUtf8();
        OstrelBench::writeFile(fileOf(0), utf8.get(), size_t(utf8.getLength()));
        g_fileSize[0] = utf8.getLength();
        std::vector<uint8_t> little(text.size() * 2), big(text.size() * 2);
        for (size_t i = 0; i < text.size(); ++i) {
            little[2 * i] = big[2 * i + 1] = uint8_t(text[i] & 0xFF);
            little[2 * i + 1] = big[2 * i] = uint8_t(text[i] >> 8);
        }
        OstrelBench::writeFile(fileOf(1), little.data(), little.size());
        OstrelBench::writeFile(fileOf(2), big.data(), big.size());
        g_fileSize[1] = g_fileSize[2] = int64_t(little.size());
    }

    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (int kind = 0; kind < 3; ++kind) {
        // Throughput: iconv's time over ours.
        const std::optional<double> found =
            reporter.ratio("BM_iconv/" + std::to_string(kind), "BM_ours/" + std::to_string(kind));
        if (!found)
            continue;
        const double ratio = *found;
        std::printf("throughput ratio %s ours / iconv: %.3f (target: at least 0.5) %s\n", kKinds[kind].name, ratio,
                    ratio >= 0.5 ? "ok" : "BELOW TARGET");
    }
    return 0;
}
