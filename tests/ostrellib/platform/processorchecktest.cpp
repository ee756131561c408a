// The processor check at load, in child programs that present a processor without SSE4.1 through
// the test switch: one linked against the library, one that loads it itself, and direct calls.

#include "tests/ostrellib/platform/childrun.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Ostrel::Test;

namespace {

const std::string kMessage = "Application error: Your processor doesn't support required features (SSE 4.1). Ostrel "
                             "Renderer won't work on this PC. Contact our support for more info.\n";

ChildRun child(std::vector<std::string> arguments, const char* absent, const std::string& program = OSTREL_PLATFORMCHILD) {
    ChildRun run;
    run.program = program;
    run.arguments = std::move(arguments);
    if (absent)
        run.environment = {{"OSTREL_TEST_CPU_FEATURES_ABSENT", std::string(absent)}};
    else
        run.environment = {{"OSTREL_TEST_CPU_FEATURES_ABSENT", std::nullopt}};
    return run;
}

size_t ipcFileCount(const ScopedPrefix& prefix) {
    size_t count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator(prefix.path() + "/ipc", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
        ++count;
    return count;
}

} // namespace

TEST(ProcessorCheck, WithSse41TheLibraryLoadsAndLeavesNoMarker) {
    ScopedPrefix prefix;
    const ChildResult result = runChild(child({"main"}, nullptr));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "main ran\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ipcFileCount(prefix), 0u);
    // a switch naming other features takes only those away
    EXPECT_EQ(runChild(child({"main"}, "AVX2,bogus")).exitCode, 0);
}

TEST(ProcessorCheck, WithoutSse41ALinkedProgramEndsBeforeItsMain) {
    ScopedPrefix prefix;
    for (const char* absent : {"SSE41", "avx2; sse41"}) {
        // twice: each process shows the message once
        for (int run = 0; run < 2; ++run) {
            const ChildResult result = runChild(child({"main"}, absent));
            EXPECT_EQ(result.exitCode, 1) << absent;
            EXPECT_EQ(result.out, "") << "main must not run";
            EXPECT_EQ(result.err, kMessage);
        }
    }
}

TEST(ProcessorCheck, WithoutSse41ALoadAtRunTimeEndsTheProgram) {
    ScopedPrefix prefix;
    const ChildResult loaded = runChild(child({OSTREL_LIBRARY_FILE}, nullptr, OSTREL_DLOPENCHILD));
    EXPECT_EQ(loaded.exitCode, 0) << loaded.out;
    EXPECT_EQ(loaded.out, "loaded\n");

    const ChildResult refused = runChild(child({OSTREL_LIBRARY_FILE}, "SSE41", OSTREL_DLOPENCHILD));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, kMessage);
}

TEST(ProcessorCheck, TheMessageComesOncePerProcess) {
    ScopedPrefix prefix;
    RunningChild twice(child({"check-twice"}, nullptr));
    const pid_t pid = twice.pid();
    const ChildResult result = twice.finish();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "0 0\n") << "both calls report the missing feature";
    EXPECT_EQ(result.err, kMessage) << "only the first shows it";
    // the marker is named by the process: what is left of it once its holder is gone
    EXPECT_TRUE(std::filesystem::exists(prefix.path() + "/ipc/event-Ostrel_FirstTimeInProcess" + std::to_string(pid)));
}
