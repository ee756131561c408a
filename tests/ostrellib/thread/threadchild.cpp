// threadchild: what a process computes once or must show from a fresh start, one mode per run,
// with its findings on standard output.
//   count      getLogicalProcessorCount
//   placement  the count, then the group and ideal processor given to each of 50 threads
//   refused    a thread asked for while the address space is nearly used up

#include "ostrellib/thread/thread.h"
#include "ostrellib/thread/threadutils.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <vector>

using namespace Ostrel;

namespace {

int placementMode() {
    std::printf("count %d\n", Utils::getLogicalProcessorCount());
    std::atomic<bool> release{false};
    std::vector<Thread> threads;
    Stack<ThreadHandle> handles;
    for (int i = 0; i < 50; ++i) {
        threads.emplace_back(size_t(256 * 1024), [](std::atomic<bool>* done) {
            while (!done->load())
                Utils::sleep(1);
        }, &release);
        handles.push(threads.back().handle());
    }
    Utils::assignThreadsToProcessors(handles);
    for (const Thread& thread : threads) {
        const Detail::ThreadPlacement placement = Detail::getThreadPlacement(thread.handle());
        std::printf("%d:%d\n", placement.group, placement.idealProcessor);
    }
    release = true;
    for (Thread& thread : threads)
        thread.join();
    return 0;
}

// The bytes of address space this process holds.
rlim_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return rlim_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

int refusedMode() {
    const rlimit limit{addressSpaceInUse() + (64u << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    try {
        Thread thread(size_t(512) << 20, [](int) {}, 0);
        thread.join();
        std::printf("started\n");
    } catch (const std::system_error& error) {
        std::printf("system_error %d\n", error.code().value());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "count") {
        std::printf("%d\n", Utils::getLogicalProcessorCount());
        return 0;
    }
    if (mode == "placement")
        return placementMode();
    if (mode == "refused")
        return refusedMode();
    std::fprintf(stderr, "threadchild: unknown mode \"%s\"\n", mode.c_str());
    return 2;
}
