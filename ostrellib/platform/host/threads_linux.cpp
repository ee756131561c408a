// Stands for the kernel's thread services: thread ids, Sleep and SwitchToThread, the debugger's
// thread names, processor groups and ideal processors, CreateThread with a stack size and
// WaitForSingleObject on a thread, and background mode. A thread object is shared by the handle
// and the running thread (two references); WaitForSingleObject waits on the object's own flag,
// which the thread sets as it ends, on the monotonic clock, then joins it.

#include "ostrellib/platform/host/threads.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

namespace Ostrel::Host {

// Shared by the handle and the running thread. The lock guards ended, joined and placement;
// routine and argument are set before the thread starts and do not change afterwards.
struct ThreadObject {
    pthread_t thread{};
    void (*routine)(void*) = nullptr;
    void* argument = nullptr;
    // Stored by the new thread itself as its first step, so it reads 0 until then.
    std::atomic<uint32_t> id{0};
    // One reference for the handle, dropped by closeThread, and one for the thread, dropped at the
    // end of threadMain.
    std::atomic<int> references{2};
    std::mutex lock;
    std::condition_variable endedSignal;
    bool ended = false;
    // Set by whichever call takes on the one join or detach that a pthread may have, before it
    // makes that call.
    bool joined = false;
    ThreadPlacement placement;
};

namespace {

// The acquire-release order lets the side that deletes the object see everything the other side
// wrote to it before letting go.
void release(ThreadObject* thread) {
    if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete thread;
}

void* threadMain(void* argument) {
    auto* thread = static_cast<ThreadObject*>(argument);
    thread->id.store(uint32_t(::gettid()), std::memory_order_release);
    thread->routine(thread->argument);
    {
        const std::lock_guard guard(thread->lock);
        thread->ended = true;
        thread->endedSignal.notify_all();
    }
    // Comes after the guard's scope has closed: this may delete the object, and the mutex must be
    // unlocked by then.
    release(thread);
    return nullptr;
}

// The processors this thread may run on, in the order of their numbers.
std::vector<int> allowedProcessors() {
    std::vector<int> processors;
    // The kernel answers EINVAL when the set is smaller than its own processor mask, so the size
    // doubles from 1024 until the call succeeds; any other error ends the search with an empty
    // list.
    for (int count = 1024; count <= 65536; count *= 2) {
        cpu_set_t* set = CPU_ALLOC(size_t(count));
        const size_t bytes = CPU_ALLOC_SIZE(size_t(count));
        if (set == nullptr)
            return processors;
        CPU_ZERO_S(bytes, set);
        const bool read = ::sched_getaffinity(0, bytes, set) == 0;
        if (read) {
            for (int cpu = 0; cpu < count; ++cpu)
                if (CPU_ISSET_S(size_t(cpu), bytes, set))
                    processors.push_back(cpu);
        }
        CPU_FREE(set);
        if (read || errno != EINVAL)
            break;
    }
    return processors;
}

// The group sizes of the test's file; empty when there is none or it holds anything but numbers
// from 1 to 64.
std::vector<uint32_t> testProcessorGroups() {
    const char* root = std::getenv("OSTREL_TEST_SYSROOT");
    if (root == nullptr || *root == '\0')
        return {};
    std::ifstream file(std::string(root) + "/sys/devices/system/cpu/ostrel-processor-groups");
    if (!file)
        return {};
    std::vector<uint32_t> groups;
    std::string word;
    while (file >> word) {
        // Two digits are enough for the largest size, 64, and keep atoi far from overflow. A word
        // such as "064" is refused for its length.
        if (word.size() > 2 || word.find_first_not_of("0123456789") != std::string::npos)
            return {};
        const int size = std::atoi(word.c_str());
        if (size < 1 || size > 64)
            return {};
        groups.push_back(uint32_t(size));
    }
    return groups;
}

// The kernel's processors of a group of the real set.
std::vector<int> processorsOfGroup(uint32_t group) {
    const std::vector<int> all = allowedProcessors();
    // Groups count positions in the allowed list, not kernel processor numbers. With 96 allowed
    // processors, group 1 starts at position 64 and holds the last 32, and group 2 is empty.
    const size_t first = size_t(group) * 64;
    if (first >= all.size())
        return {};
    return {all.begin() + long(first), all.begin() + long(std::min(all.size(), first + 64))};
}

constexpr int kIoprioWhoProcess = 1; // a thread, by its id
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassIdle = 3;

// The id 0 means the calling thread. A failed read gives -1, which setCurrentThreadBackground
// turns into 0 when it restores the value.
int ioPriority() { return int(::syscall(SYS_ioprio_get, kIoprioWhoProcess, 0)); }
bool setIoPriority(int value) { return ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, value) == 0; }

// The calling thread could switch from SCHED_IDLE back to SCHED_OTHER at its nice value.
bool mayLeaveIdlePolicy() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            const unsigned long long capabilities = std::strtoull(line.c_str() + 7, nullptr, 16);
            if (capabilities & (1ull << 23)) // CAP_SYS_NICE
                return true;
        }
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0)
        return false;
    // getpriority may return -1 as a genuine nice value, so only errno, cleared beforehand, tells
    // an error apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    if (errno != 0)
        return false;
    // The limit allows nice values down to 20 - limit: with a limit of 15 a thread at nice 5 may
    // return, one at nice 0 may not.
    return limit.rlim_cur == RLIM_INFINITY || 20 - long(limit.rlim_cur) <= nice;
}

// What a thread had before it entered background mode; the saved values count only while
// background is set. idlePolicy is true only when the switch to SCHED_IDLE really succeeded, so
// leaving does not restore a policy that was never changed.
struct BackgroundState {
    bool background = false;
    int previousIoPriority = 0;
    bool idlePolicy = false;
    int previousPolicy = SCHED_OTHER;
    sched_param previousParameters{};
};
thread_local BackgroundState t_background;

} // namespace

uint32_t currentThreadId() {
    thread_local const uint32_t id = uint32_t(::gettid());
    return id;
}

void yieldThread() { ::sched_yield(); }

void sleepMilliseconds(int64_t milliseconds) {
    if (milliseconds <= 0) {
        ::sched_yield();
        return;
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    // The deadline is absolute, so a wait restarted after a signal does not grow longer. Example:
    // 1500 ms from a clock at 700,000,000 ns adds 1 s and gives 1,200,000,000 ns, which the carry
    // below turns into 200,000,000 ns and one more second.
    const int64_t seconds = milliseconds / 1000;
    deadline.tv_sec += time_t(seconds);
    deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

std::string kernelThreadName(const std::string& name) {
    std::string ascii = name;
    // Works byte by byte, so a character of two UTF-8 bytes becomes two underscores.
    for (char& c : ascii)
        if (c < 0x20 || c > 0x7E)
            c = '_';
    constexpr size_t kLimit = 15;
    if (ascii.size() <= kLimit)
        return ascii;
    // A trailing "_" + number (a worker's index) stays, as it tells the threads of a pool apart.
    const size_t digits = ascii.find_last_not_of("0123456789");
    size_t suffix = 0;
    // In "_OSTREL_Global_12" (17 bytes) the last non-digit is the "_" at index 14, so the suffix
    // is 3 bytes long and 12 bytes of the start remain.
    if (digits != std::string::npos && digits + 1 < ascii.size() && ascii[digits] == '_')
        suffix = ascii.size() - digits;
    // A suffix that would fill the whole limit leaves no room for the start, so such a name is
    // simply cut.
    if (suffix == 0 || suffix >= kLimit)
        return ascii.substr(0, kLimit);
    return ascii.substr(0, kLimit - suffix) + ascii.substr(ascii.size() - suffix);
}

bool setCurrentThreadName(const std::string& name) {
    // pthread_setname_np refuses names over 15 bytes instead of cutting them, so the name is
    // shortened first.
    return ::pthread_setname_np(::pthread_self(), kernelThreadName(name).c_str()) == 0;
}

// SSE is always there on x86-64; a 32-bit build (the launcher, which never calls these) names it.
__attribute__((target("sse"))) uint32_t floatControlRegister() { return _mm_getcsr(); }
__attribute__((target("sse"))) void setFloatControlRegister(uint32_t value) { _mm_setcsr(value); }

std::vector<uint32_t> processorGroups() {
    std::vector<uint32_t> groups = testProcessorGroups();
    if (!groups.empty())
        return groups;
    // Each group is full except perhaps the last: 100 processors give groups of 64 and 36.
    const size_t count = allowedProcessors().size();
    for (size_t first = 0; first < count; first += 64)
        groups.push_back(uint32_t(std::min<size_t>(64, count - first)));
    return groups;
}

// The pthread calls return their error directly, and the first one that fails decides the result.
// A stack size that pthread_attr_setstacksize rejects therefore fails the whole creation.
ThreadObject* createThread(size_t stackBytes, void (*routine)(void*), void* argument, int& error) {
    auto* thread = new (std::nothrow) ThreadObject;
    if (thread == nullptr) {
        error = ENOMEM;
        return nullptr;
    }
    thread->routine = routine;
    thread->argument = argument;
    pthread_attr_t attributes;
    error = ::pthread_attr_init(&attributes);
    if (error == 0) {
        if (stackBytes != 0)
            error = ::pthread_attr_setstacksize(&attributes, stackBytes);
        if (error == 0)
            error = ::pthread_create(&thread->thread, &attributes, threadMain, thread);
        ::pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        // Deleted outright rather than released: no thread started, so nobody will drop the second
        // reference.
        delete thread;
        return nullptr;
    }
    return thread;
}

// Waits for the flag rather than the pthread, which gives the time-out. The first waiter to see it
// set joins the thread; later ones return true at once. With 0 milliseconds it only tests the
// flag.
bool waitForThread(ThreadObject* thread, uint32_t milliseconds) {
    {
        std::unique_lock guard(thread->lock);
        const auto ended = [thread] { return thread->ended; };
        if (milliseconds == kInfiniteWait)
            thread->endedSignal.wait(guard, ended);
        else if (!thread->endedSignal.wait_for(guard, std::chrono::milliseconds(milliseconds), ended))
            return false;
        if (thread->joined)
            return true;
        thread->joined = true;
    }
    // The thread has done its work and only returns now.
    ::pthread_join(thread->thread, nullptr);
    return true;
}

void closeThread(ThreadObject* thread) {
    bool detach = false;
    {
        const std::lock_guard guard(thread->lock);
        // A thread that was joined must not be detached as well. Otherwise detaching lets the
        // system free its resources when it ends, without a join.
        detach = !thread->joined;
        thread->joined = true;
    }
    if (detach)
        ::pthread_detach(thread->thread);
    // Last, as it may delete the object that holds the pthread handle used above.
    release(thread);
}

uint32_t threadIdOf(const ThreadObject* thread) { return thread->id.load(std::memory_order_acquire); }

bool setThreadGroupAffinity(ThreadObject* thread, uint32_t group, uint64_t mask) {
    const bool testTopology = !testProcessorGroups().empty();
    const std::vector<uint32_t> groups = processorGroups();
    if (group >= groups.size()) {
        errno = EINVAL;
        return false;
    }
    const std::lock_guard guard(thread->lock);
    thread->placement.group = int(group);
    // threadMain needs the lock to set ended, so while it is held here with ended false, the
    // thread cannot finish and its pthread handle stays valid for the call below.
    if (testTopology || thread->ended)
        return true;
    const std::vector<int> processors = processorsOfGroup(group);
    cpu_set_t set;
    CPU_ZERO(&set);
    // Bit i of the mask picks the i-th processor of the group's list: bit 2 in group 1 is position
    // 66 of the allowed processors. If nothing is picked, the affinity stays as it is and the call
    // still succeeds.
    for (size_t i = 0; i < processors.size(); ++i)
        if ((mask == 0 || (mask >> i) & 1) && processors[i] < CPU_SETSIZE)
            CPU_SET(processors[i], &set);
    return CPU_COUNT(&set) == 0 || ::pthread_setaffinity_np(thread->thread, sizeof set, &set) == 0;
}

bool setThreadIdealProcessor(ThreadObject* thread, uint32_t group, uint32_t processor) {
    const std::vector<uint32_t> groups = processorGroups();
    // Processor numbers are relative to the group: for groups of 32 and 16, group 1 takes 0 to 15.
    if (group >= groups.size() || processor >= groups[group])
        return false;
    const std::lock_guard guard(thread->lock);
    thread->placement.idealGroup = int(group);
    thread->placement.idealProcessor = int(processor);
    return true;
}

ThreadPlacement threadPlacement(const ThreadObject* thread) {
    // The lock is not mutable, so the cast is needed to take it; the placement is copied out while
    // it is held.
    const std::lock_guard guard(const_cast<ThreadObject*>(thread)->lock);
    return thread->placement;
}

void setCurrentThreadBackground(bool background) {
    BackgroundState& state = t_background;
    // A repeated begin must stop here, or it would save the idle values as the ones to restore.
    if (background == state.background)
        return;
    state.background = background;
    if (background) {
        state.previousIoPriority = ioPriority();
        setIoPriority(kIoprioClassIdle << kIoprioClassShift);
        state.idlePolicy = false;
        // Asked before the policy changes, since a thread without the right to return would be
        // stuck in SCHED_IDLE.
        if (mayLeaveIdlePolicy()) {
            state.previousPolicy = ::sched_getscheduler(0);
            ::sched_getparam(0, &state.previousParameters);
            const sched_param idle{};
            state.idlePolicy = ::sched_setscheduler(0, SCHED_IDLE, &idle) == 0;
        }
    } else {
        setIoPriority(state.previousIoPriority < 0 ? 0 : state.previousIoPriority);
        if (state.idlePolicy)
            ::sched_setscheduler(0, state.previousPolicy, &state.previousParameters);
        state.idlePolicy = false;
    }
}

} // namespace Ostrel::Host
