// The child modes of utilschild.h. When OSTREL_UTILS_CHILD names a mode, this program does what
// the mode says before any test runs (at static initialisation, after OstrelLib has been loaded
// and set up), prints its findings on standard output and exits.

#include "ostrellib/containers/string.h"
#include "ostrellib/utility/functiontracer.h"
#include "ostrellib/utility/utils.h"

#include "tests/support/utf8.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::utf8;

namespace {

// An address in the program itself.
__attribute__((noinline)) int functionInProgram() { return 7; }

int pathsMode() {
    std::printf("%s\n", utf8(Utils::getExecutableFilePath().genericStr()).c_str());
    std::printf("%s\n", utf8(Utils::getModuleFilePath(reinterpret_cast<const void*>(&functionInProgram))
                                 .genericStr())
                            .c_str());
    if (const char* library = std::getenv("OSTREL_UTILS_CHILD_LIBRARY")) {
        void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::printf("dlopen failed: %s\n", ::dlerror());
            return 1;
        }
        const void* symbol = ::dlsym(handle, "zlibVersion");
        std::printf("%s\n", utf8(Utils::getModuleFilePath(symbol).genericStr()).c_str());
    }
    return 0;
}

int calendarMode() {
    const char* text = std::getenv("OSTREL_UTILS_CHILD_TIME");
    const int64_t time = text ? std::strtoll(text, nullptr, 10) : 0;
    for (const std::tm& t : {Utils::convertToLocalCalendarTime(time), Utils::convertToUTCCalendarTime(time)})
        std::printf("%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                    t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday);
    return 0;
}

int localeMode() {
    std::printf("point %d\nseparator %d\ngrouping", int(Utils::decimalPointCharacter()),
                int(Utils::thousandsSeparatorCharacter()));
    for (char16_t unit : Utils::digitsGroupingString())
        std::printf(" %d", int(unit));
    std::printf("\n");
    return 0;
}

int fontScaleMode() {
    std::printf("%.9g\n", double(Utils::getFontScale()));
    return 0;
}

int64_t g_debugTime = 0;
int64_t fixedDebugTime() { return g_debugTime; }

// The messages the debug-output tests expect, at fixed UTC times of day.
int debugMode() {
    std::printf("flag %d\n", Utils::isDevelopmentEnviro() ? 1 : 0);
    std::fflush(stdout);
    Detail::setDebugClock(&fixedDebugTime);
    g_debugTime = 14 * 3600 + 3 * 60 + 7;
    debugPrint(String(u"a\nb"));
    g_debugTime = 14 * 3600 + 30 * 60 + 7;
    debugPrint(String(u"a\nb"));
    g_debugTime = 9 * 3600 + 5 * 60 + 3 + 86400 * 365;
    debugPrint(u"count", 42, String(u"\u00e9\u20ac\U0001F600"));
    g_debugTime = 86400 * 2;
    debugPrint(String(u"x\r\ny\n"));
    return 0;
}

// Threads that write three-line messages at once; each message must stay whole.
int debugThreadsMode() {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                debugPrint(String(u"thread"), t, String(u"message"), i, String(u"\nsecond line\nthird line"));
        });
    for (std::thread& thread : threads)
        thread.join();
    return 0;
}

// One traced call, then two dumps: the files of a process's first dumps.
int tracerMode() {
    { Detail::FunctionTracer tracer("child", "main"); }
    dumpTraces();
    dumpTraces();
    return 0;
}

// A timed scope of 30 ms.
int elapsedMode() {
    std::printf("flag %d\n", Utils::isDevelopmentEnviro() ? 1 : 0);
    std::fflush(stdout);
    {
        Detail::FunctionElapsedTime timing("Function call: ", "Ostrel::Test::sleepThirty");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return 0;
}

int runChildModeIfAsked() {
    const char* mode = std::getenv("OSTREL_UTILS_CHILD");
    if (mode == nullptr || *mode == '\0')
        return 0;
    struct Mode {
        const char* name;
        int (*run)();
    };
    static const Mode modes[] = {
        {"paths", pathsMode},           {"calendar", calendarMode}, {"locale", localeMode},
        {"fontscale", fontScaleMode},   {"debug", debugMode},       {"debug-threads", debugThreadsMode},
        {"tracer", tracerMode},         {"elapsed", elapsedMode},
    };
    int code = 125;
    for (const Mode& entry : modes)
        if (std::strcmp(entry.name, mode) == 0)
            code = entry.run();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

const int g_childMode = runChildModeIfAsked();

} // namespace
