// A second process for the platform tests: what a process computes once (the processor check's
// marker, the cached processor and computer names), events shared between processes, the console of
// a process whose descriptors the test arranged, and an elevated start as another user. The mode is
// the first argument; findings go to standard output (or to the report file named).

#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/platform/console.h"
#include "ostrellib/platform/interprocessevent.h"
#include "ostrellib/platform/process.h"
#include "ostrellib/platform/processorcheck.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/systeminfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace Ostrel;

namespace {

std::string utf8(const String& text) { return text.toUtf8().get(); }

void report(const char* path, const std::string& text) {
    if (FILE* file = std::fopen(path, "w")) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
}

int64_t realtimeNanoseconds() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "main") {
        std::printf("main ran\n");
        return 0;
    }
    if (mode == "check-twice") {
        // the switch read at each call, set only now that the load's own check has passed
        ::setenv("OSTREL_TEST_CPU_FEATURES_ABSENT", "SSE41", 1);
        const bool first = checkRequiredProcessorFeatures(false);
        const bool second = checkRequiredProcessorFeatures(false);
        std::printf("%d %d\n", int(first), int(second));
        return 0;
    }
    if (mode == "cpuinfo") {
        // the name is read once: a later change of the value is not seen
        std::printf("[%s]\n", utf8(getCpuInfo()).c_str());
        WinApi::Registry::setValue(u"HKEY_LOCAL_MACHINE/HARDWARE/DESCRIPTION/System/CentralProcessor/0",
                                   u"ProcessorNameString", String(u"Changed later"));
        std::printf("[%s]\n", utf8(getCpuInfo()).c_str());
        return 0;
    }
    if (mode == "computername" && argc > 2) {
        // run in a namespace of its own: the host name is the argument, then another one
        if (::sethostname(argv[2], std::strlen(argv[2])) != 0)
            return 2;
        std::printf("%s\n", utf8(getComputerName()).c_str());
        if (::sethostname("changed", 7) != 0)
            return 2;
        std::printf("%s\n", utf8(getComputerName()).c_str());
        return 0;
    }
    if (mode == "event-create" && argc > 4) {
        const String name = String::fromUtf8(argv[2]);
        const int64_t start = std::atoll(argv[3]);
        // all racers start together: sleep until just before the moment, then spin
        while (realtimeNanoseconds() < start - 2000000)
            ::usleep(500);
        while (realtimeNanoseconds() < start) {
        }
        try {
            InterprocessEvent event(name, InterprocessEvent::CREATE);
            std::printf("created\n");
            std::fflush(stdout);
            ::usleep(useconds_t(std::atoi(argv[4]) * 1000));
            return 0;
        } catch (const std::exception& error) {
            std::printf("%s\n", error.what());
            return 1;
        }
    }
    if (mode == "event-wait" && argc > 2) {
        InterprocessEvent event(String::fromUtf8(argv[2]), InterprocessEvent::OPEN);
        std::printf("waiting\n");
        std::fflush(stdout);
        const bool released = event.wait({});
        std::printf("%s\n", released ? "released" : "failed");
        return released ? 0 : 1;
    }
    if (mode == "event-hold" && argc > 2) {
        InterprocessEvent event(String::fromUtf8(argv[2]), InterprocessEvent::CREATE);
        std::printf("holding\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (mode == "console-color") {
        std::printf("a");
        Console::setColor(Console::Color::RED);
        std::cout << "b";
        Console::setColor(Console::Color::DEFAULT);
        return 0;
    }
    if ((mode == "console-allocate" || mode == "console-attach") && argc > 2) {
        const bool before = Console::hasStandardOutput();
        const bool done = mode == "console-allocate" ? Console::allocateConsole() : Console::attachParentConsole();
        const bool after = Console::hasStandardOutput();
        const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        report(argv[2], std::to_string(before) + " " + std::to_string(done) + " " + std::to_string(after) + " " +
                            std::to_string(next) + "\n");
        std::printf("out\n");
        std::cout << "cout" << std::endl;
        return 0;
    }
    if (mode == "elevated-start" && argc > 3) {
        const String arguments[] = {String(u"-c"),
                                    String(u"printf '%s\\n%s\\n' \"$OSTREL_PREFIX\" \"$(pwd -P)\" > \"$0\"; exit 7"),
                                    String::fromUtf8(argv[3])};
        try {
            // the program may be another copy of the shell
            const Io::Path program(argc > 4 ? String::fromUtf8(argv[4]) : String(u"/bin/sh"));
            Process child(program, arguments, ProcessFlag::RUN_AS_ADMINISTRATOR,
                          Io::Path(String::fromUtf8(argv[2])));
            std::printf("%d\n", child.wait());
            return 0;
        } catch (const std::exception& error) {
            std::printf("%s\n", error.what());
            return 3;
        }
    }
    if (mode == "exit-process") {
        // ends at once: buffered text still goes out, static destructors do not run
        static struct Witness {
            ~Witness() { std::fputs("destructor ran\n", stderr); }
        } witness;
        std::printf("flushed");
        exitProcess();
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 99;
}
