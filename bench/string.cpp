// String against std::u16string (append, find, compare) and the UTF-8 conversions against ICU's
// converters, each pair measured in the same run. Printed at the end: time ratios String /
// std::u16string and throughput ratios String / ICU, each with its target.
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
#include <utility>
#include <vector>

using Ostrel::String;

namespace {

constexpr int kAppendedUnits = 1 << 12;
constexpr int kTextUnits = 1 << 16;

// Append: a text of kAppendedUnits units made of pieces of state.range(0) units, appended to a text
// that already has the room (emptied by erase, which keeps the block, as clear() does for the peer),
// so that the appends themselves are measured.

void stringAppend(benchmark::State& state) {
    const int pieceLength = int(state.range(0));
    const String piece(L'p', pieceLength);
    String s(L'x', kAppendedUnits);
    for (auto _ : state) {
        s.erase(0, s.getLength());
        for (int i = 0; i < kAppendedUnits / pieceLength; ++i) {
            s += piece;
        }
        benchmark::DoNotOptimize(s.getData());
    }
}

void stdAppend(benchmark::State& state) {
    const int pieceLength = int(state.range(0));
    const std::u16string piece(size_t(pieceLength), u'p');
    std::u16string s(size_t(kAppendedUnits), u'x');
    for (auto _ : state) {
        s.clear();
        for (int i = 0; i < kAppendedUnits / pieceLength; ++i) {
            s += piece;
        }
        benchmark::DoNotOptimize(s.data());
    }
}

// Grow: the same text built from nothing, so the block grows as it goes: String by half its size
// (the growth rule), std::u16string by doubling, which takes fewer copies.

void stringGrow(benchmark::State& state) {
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

void stdGrow(benchmark::State& state) {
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

// What the renderer's texts look like: log and interface lines, mostly ASCII, with Latin-1 names
// and words, whole sentences of CJK and runs of emoji (surrogate pairs).
std::string mixedText() {
    std::string text;
    while (text.size() < kUtf8Bytes) {
        text += "Scene \"Caf\xC3\xA9 Z\xC3\xBCrich\" loaded: 1204 objects, 38 lights; author J\xC3\xBCrgen M\xC3\xBCller\n"
                "\xE3\x83\xAC\xE3\x83\xB3\xE3\x83\x80\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xB0\xE3\x81\x8C\xE5\xAE\x8C"
                "\xE4\xBA\x86\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\xE5\x87\xBA\xE5\x8A\x9B"
                "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE4\xBF\x9D\xE5\xAD\x98\xE4\xB8\xAD\n"
                "Status: done \xF0\x9F\x8E\x89\xF0\x9F\x9A\x80\xE2\x9C\xA8 (na\xC3\xAFve denoiser off, r\xC3\xA9sum\xC3\xA9 at frame 0042)\n"
                "\xE6\xB8\xB2\xE6\x9F\x93\xE8\xBF\x9B\xE5\xBA\xA6\xEF\xBC\x9A\xE7\x99\xBE\xE5\x88\x86\xE4\xB9\x8B"
                "\xE5\x85\xAB\xE5\x8D\x81\xE4\xB8\x83\xEF\xBC\x8C\xE5\x89\xA9\xE4\xBD\x99\xE6\x97\xB6\xE9\x97\xB4 "
                "\xE2\x8F\xB3\xF0\x9F\x95\x92\n";
    }
    return text;
}

// The hardest case for a converter: the script changes with every word (Latin with accents,
// Cyrillic, CJK, an emoji), about a third of the bytes ASCII.
std::string scriptsText() {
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
    const std::string scripts = scriptsText();

    for (int pieceLength : {1, 64}) {
        const std::string name = "append" + std::to_string(pieceLength);
        benchmark::RegisterBenchmark((name + "/String").c_str(), stringAppend)->Arg(pieceLength);
        benchmark::RegisterBenchmark((name + "/u16string").c_str(), stdAppend)->Arg(pieceLength);
    }
    for (int pieceLength : {1, 8, 64}) {
        const std::string name = "grow" + std::to_string(pieceLength);
        benchmark::RegisterBenchmark((name + "/String").c_str(), stringGrow)->Arg(pieceLength);
        benchmark::RegisterBenchmark((name + "/u16string").c_str(), stdGrow)->Arg(pieceLength);
    }
    benchmark::RegisterBenchmark("appendByte/String", stringAppendByte);
    benchmark::RegisterBenchmark("appendByte/u16string", stdAppendByte);
    benchmark::RegisterBenchmark("find/String", stringFind);
    benchmark::RegisterBenchmark("find/u16string", stdFind);
    benchmark::RegisterBenchmark("compare/String", stringCompare);
    benchmark::RegisterBenchmark("compare/u16string", stdCompare);
    const std::pair<const char*, const std::string*> texts[] = {{"ascii", &ascii}, {"mixed", &mixed}, {"scripts", &scripts}};
    for (const auto& [textName, text] : texts) {
        const std::string from = std::string("fromUtf8_") + textName;
        const std::string to = std::string("toUtf8_") + textName;
        benchmark::RegisterBenchmark((from + "/String").c_str(), ostrelFromUtf8, *text);
        benchmark::RegisterBenchmark((from + "/ICU").c_str(), icuFromUtf8, *text);
        benchmark::RegisterBenchmark((to + "/String").c_str(), ostrelToUtf8, *text);
        benchmark::RegisterBenchmark((to + "/ICU").c_str(), icuToUtf8, *text);
    }

    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // target 0: printed without one, for the reason given.
    const auto ratio = [&](const char* name, const char* peer, bool throughput, double target, const char* why = "") {
        const std::string base(name);
        const std::optional<double> time = reporter.ratio(base + "/String", base + "/" + peer);
        if (!time) {
            return;
        }
        const double r = throughput ? 1 / *time : *time;
        const char* kind = throughput ? "throughput" : "time";
        if (target == 0) {
            std::printf("%-16s %s String/%s = %.2f (no target: %s)\n", name, kind, peer, r, why);
            return;
        }
        const bool met = throughput ? r >= target : r <= target;
        std::printf("%-16s %s String/%s = %.2f (target %s %.1f)%s\n", name, kind, peer, r, throughput ? ">=" : "<=",
                    target, met ? "" : "  MISSED");
    };
    std::printf("\n");
    ratio("append1", "u16string", false, 1.3);
    ratio("append64", "u16string", false, 1.3);
    ratio("grow1", "u16string", false, 0, "growth by half against doubling");
    ratio("grow8", "u16string", false, 0, "growth by half against doubling");
    ratio("grow64", "u16string", false, 0, "growth by half against doubling");
    ratio("appendByte", "u16string", false, 0, "one exported call per unit");
    ratio("find", "u16string", false, 1.2);
    ratio("compare", "u16string", false, 1.2);
    ratio("fromUtf8_ascii", "ICU", true, 1.0);
    ratio("fromUtf8_mixed", "ICU", true, 1.0);
    ratio("fromUtf8_scripts", "ICU", true, 0.8);
    ratio("toUtf8_ascii", "ICU", true, 1.0);
    ratio("toUtf8_mixed", "ICU", true, 1.0);
    ratio("toUtf8_scripts", "ICU", true, 0.8);
    benchmark::Shutdown();
    return 0;
}
