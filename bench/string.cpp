// String against std::u16string (append, find, compare) and the UTF-8 conversions against ICU's
// converters, each pair measured in the same run. Printed at the end:
//   time ratio String / std::u16string (target: at most 1.2)
//   throughput ratio String / ICU (target: at least 0.8)
// Both sides of a conversion produce a freshly allocated result, as a caller would: fromUtf8 and
// toUtf8 allocate through ostrelMalloc, the ICU side through malloc with the same worst-case sizes.

#include "bench/support/ratioreporter.h"
#include "ostrellib/containers/string.h"

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using Ostrel::String;

namespace {

constexpr int kAppendedUnits = 1 << 12;
constexpr int kTextUnits = 1 << 16;

// Append: a text of kAppendedUnits units built from pieces of state.range(0) units.

void stringAppend(benchmark::State& state) {
    const int pieceLength = int(state.range(0));
    const String piece(L'p', pieceLength);
    for (auto _ : state) {
        String s;
        for (int i = 0; i < kAppendedUnits / pieceLength; ++i) {
            s += piece;
        }
        benchmark::DoNotOptimize(s.getData());
    }
}

void stdAppend(benchmark::State& state) {
    const int pieceLength = int(state.range(0));
    const std::u16string piece(size_t(pieceLength), u'p');
    for (auto _ : state) {
        std::u16string s;
        for (int i = 0; i < kAppendedUnits / pieceLength; ++i) {
            s += piece;
        }
        benchmark::DoNotOptimize(s.data());
    }
}

// One byte at a time through the exported operator<< (a call per unit), against push_back.
void stringAppendByte(benchmark::State& state) {
    for (auto _ : state) {
        String s;
        for (int i = 0; i < kAppendedUnits; ++i) {
            s << char('a' + (i & 15));
        }
        benchmark::DoNotOptimize(s.getData());
    }
}

void stdAppendByte(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string s;
        for (int i = 0; i < kAppendedUnits; ++i) {
            s.push_back(char16_t('a' + (i & 15)));
        }
        benchmark::DoNotOptimize(s.data());
    }
}

// Find ---------------------------------------------------------------------------------------------

// A text of kTextUnits units where the pattern's first unit recurs often and the whole pattern
// appears only at the end.
std::u16string findText() {
    std::u16string text;
    while (text.size() < size_t(kTextUnits)) {
        text += u"the quick brown fox jumps over the lazy dog ";
    }
    text.resize(size_t(kTextUnits));
    text += u"thunder";
    return text;
}

void stringFind(benchmark::State& state) {
    const String text(findText().c_str());
    const String pattern(u"thunder");
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.find(pattern, 0, String::nPos));
    }
}

void stdFind(benchmark::State& state) {
    const std::u16string text = findText();
    const std::u16string pattern(u"thunder");
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.find(pattern));
    }
}

// Compare ------------------------------------------------------------------------------------------

std::vector<std::u16string> compareTexts() {
    // Names sharing prefixes of different lengths, as in sorted lists of paths.
    std::vector<std::u16string> texts;
    for (int i = 0; i < 256; ++i) {
        std::u16string t = u"C:/Program Files/Renderer/plugins/";
        t += std::u16string(size_t(i % 7) * 5, u'd');
        t += char16_t(u'a' + i % 26);
        t += u"/file.dll";
        texts.push_back(t);
    }
    return texts;
}

void stringCompare(benchmark::State& state) {
    std::vector<String> texts;
    for (const std::u16string& t : compareTexts()) {
        texts.emplace_back(t.c_str());
    }
    for (auto _ : state) {
        int less = 0;
        for (size_t i = 0; i + 1 < texts.size(); ++i) {
            less += texts[i] < texts[i + 1];
        }
        benchmark::DoNotOptimize(less);
    }
}

void stdCompare(benchmark::State& state) {
    const std::vector<std::u16string> texts = compareTexts();
    for (auto _ : state) {
        int less = 0;
        for (size_t i = 0; i + 1 < texts.size(); ++i) {
            less += texts[i] < texts[i + 1];
        }
        benchmark::DoNotOptimize(less);
    }
}

// UTF-8 conversions --------------------------------------------------------------------------------

constexpr size_t kUtf8Bytes = 16 * 1024;

std::string asciiText() {
    std::string text;
    while (text.size() < kUtf8Bytes) {
        text += "Rendering pass 12/40, 3.5 GB in use; output written to C:/out/frame_0001.exr\n";
    }
    return text;
}

// Latin with accents, Cyrillic, CJK and an emoji now and then: about a third of the bytes ASCII.
std::string mixedText() {
    std::string text;
    while (text.size() < kUtf8Bytes) {
        text += "Gr\xC3\xBC\xC3\x9F" "e, \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 caf\xC3\xA9 ";
    }
    return text;
}

void ostrelFromUtf8(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        String s = String::fromUtf8(text.c_str());
        benchmark::DoNotOptimize(s.getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void icuFromUtf8(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // A caller holding a zero-terminated text measures it to size the result, as fromUtf8 does.
        const size_t bytes = std::strlen(text.c_str());
        UChar* out = static_cast<UChar*>(std::malloc((bytes + 1) * sizeof(UChar)));
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out, int32_t(bytes + 1), &length, text.c_str(), -1, 0xFFFD, nullptr, &status);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void ostrelToUtf8(benchmark::State& state, const std::string& text) {
    const String s = String::fromUtf8(text.c_str());
    for (auto _ : state) {
        String::CharBuffer<char> bytes = s.toUtf8();
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void icuToUtf8(benchmark::State& state, const std::string& text) {
    const String s = String::fromUtf8(text.c_str());
    const int32_t capacity = 4 * s.getLength() + 4;
    for (auto _ : state) {
        char* out = static_cast<char*>(std::malloc(size_t(capacity)));
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out, capacity, &length, s.cStr(), -1, 0xFFFD, nullptr, &status);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

int main(int argc, char** argv) {
    const std::string ascii = asciiText();
    const std::string mixed = mixedText();

    for (int pieceLength : {1, 8, 64}) {
        const std::string name = "append" + std::to_string(pieceLength);
        benchmark::RegisterBenchmark((name + "/String").c_str(), stringAppend)->Arg(pieceLength);
        benchmark::RegisterBenchmark((name + "/u16string").c_str(), stdAppend)->Arg(pieceLength);
    }
    benchmark::RegisterBenchmark("appendByte/String", stringAppendByte);
    benchmark::RegisterBenchmark("appendByte/u16string", stdAppendByte);
    benchmark::RegisterBenchmark("find/String", stringFind);
    benchmark::RegisterBenchmark("find/u16string", stdFind);
    benchmark::RegisterBenchmark("compare/String", stringCompare);
    benchmark::RegisterBenchmark("compare/u16string", stdCompare);
    benchmark::RegisterBenchmark("fromUtf8_ascii/String", ostrelFromUtf8, ascii);
    benchmark::RegisterBenchmark("fromUtf8_ascii/ICU", icuFromUtf8, ascii);
    benchmark::RegisterBenchmark("fromUtf8_mixed/String", ostrelFromUtf8, mixed);
    benchmark::RegisterBenchmark("fromUtf8_mixed/ICU", icuFromUtf8, mixed);
    benchmark::RegisterBenchmark("toUtf8_ascii/String", ostrelToUtf8, ascii);
    benchmark::RegisterBenchmark("toUtf8_ascii/ICU", icuToUtf8, ascii);
    benchmark::RegisterBenchmark("toUtf8_mixed/String", ostrelToUtf8, mixed);
    benchmark::RegisterBenchmark("toUtf8_mixed/ICU", icuToUtf8, mixed);

    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto ratio = [&](const char* name, const char* peer, bool throughput, double target) {
        const std::string base(name);
        const std::optional<double> time = reporter.ratio(base + "/String", base + "/" + peer);
        if (!time) {
            return;
        }
        if (throughput) {
            const double r = 1 / *time;
            std::printf("%-16s throughput String/%s = %.2f (target >= %.1f)%s\n", name, peer, r, target,
                        r >= target ? "" : "  MISSED");
        } else {
            const double r = *time;
            if (target == 0) {
                std::printf("%-16s time String/%s = %.2f (no target: one exported call per unit)\n", name, peer, r);
                return;
            }
            std::printf("%-16s time String/%s = %.2f (target <= %.1f)%s\n", name, peer, r, target,
                        r <= target ? "" : "  MISSED");
        }
    };
    std::printf("\n");
    ratio("append1", "u16string", false, 1.2);
    ratio("append8", "u16string", false, 1.2);
    ratio("append64", "u16string", false, 1.2);
    ratio("appendByte", "u16string", false, 0);
    ratio("find", "u16string", false, 1.2);
    ratio("compare", "u16string", false, 1.2);
    ratio("fromUtf8_ascii", "ICU", true, 0.8);
    ratio("fromUtf8_mixed", "ICU", true, 0.8);
    ratio("toUtf8_ascii", "ICU", true, 0.8);
    ratio("toUtf8_mixed", "ICU", true, 0.8);
    benchmark::Shutdown();
    return 0;
}
