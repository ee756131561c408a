// The function tracer: the trace file byte for byte on a test clock, the most recent top-level call
// only, a dump inside a running call, a missing folder, the monotonic clock, and random call trees
// read back by an independent reader (tracerlog.py) that knows only the file's format.

#include "ostrellib/common/exception.h"
#include "ostrellib/utility/functiontracer.h"

#include "tests/ostrellib/io/streampeers.h"
#include "tests/ostrellib/utility/utilschild.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::readText;

namespace {

int32_t g_now = 0;
int32_t testClock() { return g_now; }

const std::string kHeading = "\xEF\xBB\xBF"
                             "Call stack trace\r\n================\r\n\r\n";

class FunctionTracerTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder());
        Detail::setTracerClock(&testClock);
        g_now = 0;
        // Calls left by an earlier test of this process go with a first dump.
        dumpTraces();
        m_lastNumber = newestNumber();
    }
    void TearDown() override { Detail::setTracerClock(nullptr); }

    std::string folder() const { return m_prefix.driveC() + "/Ostrel"; }
    std::string file(int number) const { return folder() + "/tracer-log-" + std::to_string(number) + ".txt"; }

    // The highest file number in the folder.
    int newestNumber() const {
        int newest = -1;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
            int number = 0;
            if (std::sscanf(entry.path().filename().c_str(), "tracer-log-%d.txt", &number) == 1)
                newest = std::max(newest, number);
        }
        return newest;
    }

    // Dumps and answers the file, which must carry the next number.
    std::string dump() {
        dumpTraces();
        EXPECT_EQ(newestNumber(), m_lastNumber + 1);
        m_lastNumber = newestNumber();
        return readText(file(m_lastNumber));
    }

    Ostrel::Test::ScopedPrefix m_prefix;
    int m_lastNumber = -1;
};

// A traced call from start to end on the test clock, with the calls that body makes inside it.
template <typename Body>
void traced(const char* first, const char* second, int32_t start, int32_t end, Body body) {
    g_now = start;
    Detail::FunctionTracer tracer(first, second);
    body();
    g_now = end;
}
void traced(const char* first, const char* second, int32_t start, int32_t end) {
    traced(first, second, start, end, [] {});
}

} // namespace

TEST_F(FunctionTracerTest, FileHoldsTheCallTreeByteForByte) {
    struct Row {
        const char* name;
        void (*trace)();
        std::string expected;
    };
    const Row rows[] = {
        {"own time after the sub-calls",
         [] { traced("outer.cpp", "Outer::run", 100, 1600, [] { traced("inner.cpp", "Inner::run", 200, 1400); }); },
         "  1500ms       Outer::run (outer.cpp). 300ms spent in the function without traced sub-calls\r\n"
         "\r\n"
         "     1200ms       Inner::run (inner.cpp)\r\n"
         "\r\n"},
        {"sub-calls of 0 ms give no tail",
         [] {
             traced("a", "A", 5, 25, [] {
                 traced("b", "B", 6, 6);
                 traced("c", "C", 7, 7);
             });
         },
         "    20ms       A (a)\r\n"
         "\r\n"
         "        0ms       B (b)\r\n"
         "        0ms       C (c)\r\n"
         "\r\n"},
        {"a call without sub-calls", [] { traced("f", "F", 0, 123456); }, "123456ms       F (f)\r\n"},
        {"nesting, and a time wider than its field",
         [] {
             traced("1", "one", 0, 3000000, [] {
                 traced("2", "two", 0, 2000, [] { traced("3", "three", 10, 20); });
                 traced("4", "four", 2000, 2500);
             });
         },
         "3000000ms       one (1). 2997500ms spent in the function without traced sub-calls\r\n"
         "\r\n"
         "     2000ms       two (2). 1990ms spent in the function without traced sub-calls\r\n"
         "\r\n"
         "          10ms       three (3)\r\n"
         "\r\n"
         "      500ms       four (4)\r\n"
         "\r\n"},
        // Each byte stands for the character of its number, written again as UTF-8.
        {"texts widened byte by byte", [] { traced("caf\xC3\xA9", "na\xEFve", 1, 2); },
         "     1ms       na\xC3\xAFve (caf\xC3\x83\xC2\xA9)\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.trace();
        EXPECT_EQ(dump(), kHeading + row.expected);
    }
}

TEST_F(FunctionTracerTest, OnlyTheMostRecentTopLevelCallIsWrittenAndAllAreForgotten) {
    traced("x", "first", 0, 10, [] { traced("y", "inside first", 1, 2); });
    traced("x", "second", 20, 25);
    EXPECT_EQ(dump(), kHeading + "     5ms       second (x)\r\n");
    // Nothing traced since: the heading alone.
    EXPECT_EQ(dump(), kHeading);
}

TEST_F(FunctionTracerTest, DumpInsideARunningCallShowsItNegative) {
    g_now = 7;
    {
        Detail::FunctionTracer outer("o", "outer");
        traced("i", "inner", 7, 9);
        g_now = 30;
        // The running call has no end yet: 0 - 7. Its finished calls inside go with the dump.
        EXPECT_EQ(dump(), kHeading + "    -7ms       outer (o). -9ms spent in the function without traced sub-calls\r\n"
                                     "\r\n"
                                     "        2ms       inner (i)\r\n"
                                     "\r\n");
        g_now = 40;
    }
    EXPECT_EQ(dump(), kHeading + "    33ms       outer (o)\r\n");
}

TEST_F(FunctionTracerTest, MissingFolderThrowsAndKeepsTheCalls) {
    traced("kept.cpp", "Kept::call", 0, 4);
    std::filesystem::remove_all(folder());
    EXPECT_THROW(dumpTraces(), Exception);
    std::filesystem::create_directories(folder());
    // The failed dump took its number.
    dumpTraces();
    EXPECT_FALSE(std::filesystem::exists(file(m_lastNumber + 1)));
    EXPECT_EQ(readText(file(m_lastNumber + 2)), kHeading + "     4ms       Kept::call (kept.cpp)\r\n");
}

TEST_F(FunctionTracerTest, ClockCountsTimePassingNotProcessorTime) {
    Detail::setTracerClock(nullptr);
    {
        Detail::FunctionTracer tracer("sleep", "sleeping");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string text = dump();
    int total = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + kHeading.size(), "%dms", &total), 1) << text;
    EXPECT_GE(total, 50);
    EXPECT_LT(total, 10000);
}

TEST(FunctionTracerProcess, FirstDumpsAreNumbered10000And10001) {
    Ostrel::Test::ScopedPrefix prefix;
    std::filesystem::create_directories(prefix.driveC() + "/Ostrel");
    Ostrel::Test::ChildRun run;
    run.mode = "tracer";
    run.environment = {{"OSTREL_PREFIX", prefix.path()}};
    const Ostrel::Test::ChildResult child = Ostrel::Test::runChild(run);
    ASSERT_EQ(child.exitCode, 0) << child.err;
    const std::string first = readText(prefix.driveC() + "/Ostrel/tracer-log-10000.txt");
    EXPECT_EQ(first.rfind(kHeading, 0), 0u);
    EXPECT_NE(first.find("ms       main (child)\r\n"), std::string::npos) << first;
    EXPECT_EQ(readText(prefix.driveC() + "/Ostrel/tracer-log-10001.txt"), kHeading);
}

namespace {

// A random call tree traced on the test clock, and the lines tracerlog.py prints for it.
class RandomTree {
public:
    explicit RandomTree(unsigned seed) : m_random(seed) {}

    std::string traceTopLevel() {
        m_texts.clear();
        m_texts.reserve(4096); // the tracer keeps pointers to the texts
        std::string expected;
        call(0, expected);
        return expected;
    }

private:
    int below(int n) { return int(m_random() % unsigned(n)); }

    const char* text() {
        std::string value;
        const int length = 1 + below(12);
        for (int i = 0; i < length; ++i) {
            // letters, digits and blanks, now and then a byte above 127
            const char* alphabet = "abcXYZ019 _:.";
            value.push_back(below(8) == 0 ? char(0x80 + below(128)) : alphabet[below(13)]);
        }
        m_texts.push_back(value);
        return m_texts.back().c_str();
    }

    static std::string hex(const char* bytes) {
        std::string out;
        char pair[3];
        for (; *bytes; ++bytes) {
            std::snprintf(pair, sizeof pair, "%02x", unsigned(static_cast<unsigned char>(*bytes)));
            out += pair;
        }
        return out;
    }

    // Traces one call (and those inside it) and appends its line; answers its total time.
    int32_t call(int depth, std::string& expected) {
        const char* first = text();
        const char* second = text();
        const int32_t start = g_now;
        std::string inside;
        int32_t childrenTime = 0;
        {
            Detail::FunctionTracer tracer(first, second);
            const int calls = depth < 4 ? below(4) : 0;
            for (int i = 0; i < calls; ++i) {
                g_now += below(3) == 0 ? 0 : below(2000);
                childrenTime += call(depth + 1, inside);
            }
            g_now += below(3) == 0 ? 0 : below(5000);
        }
        const int32_t total = g_now - start;
        expected += std::to_string(depth) + " " + std::to_string(total) + " " +
                    (childrenTime > 0 ? std::to_string(total - childrenTime) : "-") + " " + hex(second) + " " +
                    hex(first) + "\n" + inside;
        return total;
    }

    std::mt19937 m_random;
    std::vector<std::string> m_texts;
};

} // namespace

TEST_F(FunctionTracerTest, IndependentReaderAgreesOnRandomTrees) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTree tree(seed);
        const std::string expected = tree.traceTopLevel();
        dump();
        std::string output;
        const int code = Ostrel::Test::runCommand("/usr/bin/python3 '" OSTREL_UTILITY_TEST_DIR "/tracerlog.py' '" +
                                                      file(m_lastNumber) + "' 2>&1",
                                                  &output);
        ASSERT_EQ(code, 0) << output;
        EXPECT_EQ(output, expected);
    }
}
