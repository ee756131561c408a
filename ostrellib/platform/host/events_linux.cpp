// Stands for the named events of the Windows kernel (CreateEventW, SetEvent, WaitForSingleObject,
// CloseHandle) with a mapped file per name under the machine prefix; events.h has the rules.

#include "ostrellib/platform/host/events.h"

#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/winerror.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Ostrel::Host {

namespace {

constexpr uint32_t kMagic = 0x3156454F; // "OEV1"
constexpr int kWaiterSlots = 256;

enum SlotState : uint32_t { FREE = 0, WAITING = 1, RELEASED = 2 };

struct WaiterSlot {
    int32_t pid;
    uint32_t state;
};

// The file's contents, the same in every process that maps it.
struct SharedState {
    uint32_t magic;
    uint32_t signalled;
    uint32_t wakeSequence; // the futex word: changes at each release
    uint32_t reserved;
    pthread_mutex_t mutex;
    WaiterSlot slots[kWaiterSlots];
};

std::atomic<unsigned> g_fileCounter{0};

int futex(uint32_t* word, int operation, uint32_t value, const timespec* timeout) {
    return int(::syscall(SYS_futex, word, operation, value, timeout, nullptr, 0));
}

uint32_t loadWord(const uint32_t& word) { return __atomic_load_n(&word, __ATOMIC_SEQ_CST); }
void bumpWord(uint32_t& word) { __atomic_add_fetch(&word, 1, __ATOMIC_SEQ_CST); }

// Every unit but [A-Za-z0-9_-] as "%hhhh": one file name per event name, and no other.
std::string escapedName(std::u16string_view name) {
    static const char digits[] = "0123456789abcdef";
    std::string escaped = "event-";
    for (const char16_t unit : name) {
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
            unit == u'-' || unit == u'_') {
            escaped.push_back(char(unit));
        } else {
            escaped.push_back('%');
            for (int shift = 12; shift >= 0; shift -= 4)
                escaped.push_back(digits[(unit >> shift) & 0xF]);
        }
    }
    return escaped;
}

bool sameFile(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

SharedState* mapState(int fd) {
    void* mapping = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return mapping == MAP_FAILED ? nullptr : static_cast<SharedState*>(mapping);
}

// Locks the state's mutex; a holder that died inside it leaves it to be taken over.
bool lockState(SharedState& state) {
    const int result = ::pthread_mutex_lock(&state.mutex);
    if (result == EOWNERDEAD)
        return ::pthread_mutex_consistent(&state.mutex) == 0;
    return result == 0;
}
void unlockState(SharedState& state) { ::pthread_mutex_unlock(&state.mutex); }

// A waiter's process still runs (it is neither gone nor a zombie).
bool processAlive(int32_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    std::string stat;
    if (!Linux::readFile(("/proc/" + std::to_string(pid) + "/stat").c_str(), stat))
        return true;
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || (stat[close + 2] != 'Z' && stat[close + 2] != 'X');
}

int64_t monotonicMilliseconds() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Makes a new event's file, initialised and held, under a name of its own, then links it to path.
// Null with EEXIST when another process linked one first.
EventObject* makeEvent(const std::string& folder, const std::string& path);

} // namespace

struct EventObject {
    int fd = -1;
    SharedState* state = nullptr;
    std::string path;
};

namespace {

EventObject* makeEvent(const std::string& folder, const std::string& path) {
    const std::string temporary =
        folder + "/.new-" + std::to_string(::getpid()) + "-" + std::to_string(g_fileCounter.fetch_add(1));
    Linux::Fd fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid())
        return nullptr;
    SharedState* state = nullptr;
    bool ok = ::ftruncate(fd.get(), sizeof(SharedState)) == 0 && (state = mapState(fd.get())) != nullptr;
    if (ok) {
        pthread_mutexattr_t attributes;
        ok = ::pthread_mutexattr_init(&attributes) == 0;
        if (ok) {
            ok = ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                 ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                 ::pthread_mutex_init(&state->mutex, &attributes) == 0;
            ::pthread_mutexattr_destroy(&attributes);
        }
        state->magic = kMagic;
    }
    // held before it gets its name, so no other process ever sees it unheld
    ok = ok && Linux::retryOnEintr([&] { return ::flock(fd.get(), LOCK_SH); }) == 0;
    const int linked = ok ? ::link(temporary.c_str(), path.c_str()) : -1;
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked != 0) {
        if (state)
            ::munmap(state, sizeof(SharedState));
        errno = ok ? error : EIO;
        return nullptr;
    }
    return new EventObject{fd.release(), state, path};
}

} // namespace

EventObject* createEvent(std::u16string_view name, bool& alreadyExisted) {
    alreadyExisted = false;
    const std::string folder = prefixRoot() + "/ipc";
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        Linux::setLastErrorFromErrno();
        return nullptr;
    }
    const std::string fileName = escapedName(name);
    if (fileName.size() > NAME_MAX) {
        setLastError(ERROR_FILENAME_EXCED_RANGE_CODE);
        return nullptr;
    }
    const std::string path = folder + "/" + fileName;
    // each round either finds the event held, makes it, or clears away a file nobody holds
    for (int round = 0; round < 1000; ++round) {
        Linux::Fd fd(Linux::retryOnEintr([&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }));
        if (fd.valid()) {
            if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
                // nobody holds it: what is left of an event whose holders were killed
                if (sameFile(fd.get(), path))
                    ::unlink(path.c_str());
                continue;
            }
            if (errno != EWOULDBLOCK || Linux::retryOnEintr([&] { return ::flock(fd.get(), LOCK_SH); }) != 0) {
                Linux::setLastErrorFromErrno();
                return nullptr;
            }
            if (!sameFile(fd.get(), path))
                continue; // its last holder removed it meanwhile
            struct stat info {};
            SharedState* state = nullptr;
            if (::fstat(fd.get(), &info) != 0 || size_t(info.st_size) < sizeof(SharedState) ||
                (state = mapState(fd.get())) == nullptr || state->magic != kMagic) {
                if (state)
                    ::munmap(state, sizeof(SharedState));
                setLastError(ERROR_INVALID_HANDLE_CODE); // a file that is no event of ours
                return nullptr;
            }
            alreadyExisted = true;
            setLastError(ERROR_ALREADY_EXISTS_CODE);
            return new EventObject{fd.release(), state, path};
        }
        if (errno != ENOENT) {
            Linux::setLastErrorFromErrno();
            return nullptr;
        }
        if (EventObject* made = makeEvent(folder, path)) {
            setLastError(ERROR_SUCCESS_CODE);
            return made;
        }
        if (errno != EEXIST) {
            Linux::setLastErrorFromErrno();
            return nullptr;
        }
    }
    setLastError(ERROR_BUSY_CODE);
    return nullptr;
}

void closeEvent(EventObject* event) {
    if (!event)
        return;
    ::munmap(event->state, sizeof(SharedState));
    // the last holder gets the lock alone and takes the name away
    if (::flock(event->fd, LOCK_EX | LOCK_NB) == 0 && sameFile(event->fd, event->path))
        ::unlink(event->path.c_str());
    ::close(event->fd);
    delete event;
}

bool setEvent(EventObject* event) {
    if (!event) {
        setLastError(ERROR_INVALID_HANDLE_CODE);
        return false;
    }
    SharedState& state = *event->state;
    if (!lockState(state)) {
        setLastError(ERROR_INVALID_HANDLE_CODE);
        return false;
    }
    for (WaiterSlot& slot : state.slots) {
        if (slot.state != WAITING)
            continue;
        if (!processAlive(slot.pid)) {
            slot.state = FREE;
            continue;
        }
        slot.state = RELEASED;
        bumpWord(state.wakeSequence);
        unlockState(state);
        futex(&state.wakeSequence, FUTEX_WAKE, INT_MAX, nullptr);
        return true;
    }
    state.signalled = 1;
    // waiters without a place in the table look at the flag
    bumpWord(state.wakeSequence);
    unlockState(state);
    futex(&state.wakeSequence, FUTEX_WAKE, INT_MAX, nullptr);
    return true;
}

bool waitForEvent(EventObject* event, int64_t milliseconds) {
    if (!event) {
        setLastError(ERROR_INVALID_HANDLE_CODE);
        return false;
    }
    SharedState& state = *event->state;
    const int64_t deadline =
        milliseconds < 0 || milliseconds > INT64_MAX / 4 ? INT64_MAX : monotonicMilliseconds() + milliseconds;
    if (!lockState(state))
        return false;
    if (state.signalled) {
        state.signalled = 0;
        unlockState(state);
        return true;
    }
    WaiterSlot* slot = nullptr;
    while (true) {
        if (!slot) {
            for (WaiterSlot& candidate : state.slots) {
                if (candidate.state == FREE) {
                    slot = &candidate;
                    slot->pid = int32_t(::getpid());
                    slot->state = WAITING;
                    break;
                }
            }
        }
        if (slot && slot->state == RELEASED) {
            slot->state = FREE;
            unlockState(state);
            return true;
        }
        if (!slot && state.signalled) {
            state.signalled = 0;
            unlockState(state);
            return true;
        }
        const int64_t left = deadline == INT64_MAX ? INT64_MAX : deadline - monotonicMilliseconds();
        if (left <= 0) {
            if (slot)
                slot->state = FREE;
            unlockState(state);
            setLastError(ERROR_TIMEOUT_CODE);
            return false;
        }
        const uint32_t sequence = loadWord(state.wakeSequence);
        unlockState(state);
        // without a place in the table, look again every few milliseconds
        const int64_t nap = slot ? left : (left < 5 ? left : 5);
        timespec timeout {};
        timeout.tv_sec = time_t(nap / 1000);
        timeout.tv_nsec = long(nap % 1000) * 1000000;
        futex(&state.wakeSequence, FUTEX_WAIT, sequence, nap == INT64_MAX ? nullptr : &timeout);
        if (!lockState(state))
            return false;
    }
}

} // namespace Ostrel::Host
