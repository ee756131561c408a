// Assertions: the handlers, the ignore table and the two halves of a report. The window itself is
// in platform/assertdialog.cpp.
//
// Two departures from a plain reading, both for soundness:
// - preAssert records, per thread, whether it took the assertion lock, and assertImpl acts on that
//   record. Looking the handler up a second time could, when another thread changed the handlers
//   in between, leave the lock held for ever or release a lock this thread never took.
// - The assertion lock is taken only by a thread that may show the window (the main thread with a
//   user); every other report goes to standard error, so a worker never waits behind the main
//   thread's open window. The ignore table is guarded by the handler lock for that reason.

#include "ostrellib/common/assert.h"

#include "ostrellib/common/stop.h"
#include "ostrellib/platform/assertdialog.h"
#include "ostrellib/platform/systeminfo.h"
#include "ostrellib/platform/userpresence.h"
#include "ostrellib/thread/lock.h"
#include "ostrellib/thread/recursivelock.h"
#include "ostrellib/thread/threadutils.h"
#include "ostrellib/utility/utils.h"

#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <utility>

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\common\\assert.cpp(";

// Ordered by line, then by the file names' bytes, so one name from two pointers is one key.
struct IgnoreKey {
    const char* file;
    int32_t line;
};
struct IgnoreKeyLess {
    bool operator()(const IgnoreKey& a, const IgnoreKey& b) const {
        if (a.line != b.line)
            return a.line < b.line;
        return std::strcmp(a.file, b.file) < 0;
    }
};

struct AssertState {
    RecursiveLock assertionLock;
    SimpleLock handlerLock;                     // guards the three items below
    std::map<IgnoreKey, bool, IgnoreKeyLess> ignored;
    std::map<uint32_t, AssertHandler> threadHandlers;
    AssertHandler globalHandler = nullptr;
};

alignas(AssertState) constinit unsigned char g_stateStorage[sizeof(AssertState)] = {};
constinit AssertState* g_state = nullptr;
constinit std::atomic<bool> g_ignoreAll{false};

// What the last preAssert of this thread did.
enum class PreAssertPath : uint8_t { HANDLER, LOCKED, UNLOCKED };
thread_local PreAssertPath t_lastPath = PreAssertPath::UNLOCKED;

AssertState& state() { return *g_state; }

AssertHandler effectiveHandler() {
    AssertState& s = state();
    const uint32_t thread = Utils::getThreadId();
    ScopedLock guard(s.handlerLock);
    const auto entry = s.threadHandlers.find(thread);
    return entry != s.threadHandlers.end() ? entry->second : s.globalHandler;
}

// True when (file, line) is marked ignored; an unknown location is entered, not ignored.
bool isIgnored(const AssertParameters& p) {
    AssertState& s = state();
    ScopedLock guard(s.handlerLock);
    return s.ignored.try_emplace(IgnoreKey{p.file, p.line}, false).first->second;
}

void markIgnored(const AssertParameters& p) {
    AssertState& s = state();
    ScopedLock guard(s.handlerLock);
    s.ignored[IgnoreKey{p.file, p.line}] = true;
}

// The library's build time as __DATE__ and __TIME__ write it ("Dec 17 2018 14:37:39").
String buildTimestamp() {
    static constexpr const char kDate[] = __DATE__;
    static constexpr const char kTime[] = __TIME__;
    String text = String::fromAscii(kDate);
    text += u" ";
    text += String::fromAscii(kTime);
    return text;
}

} // namespace

String AssertParameters::toString() const {
    std::wostringstream report;
    report << L"File: " << String::fromAscii(file) << L"\nLine: " << line << L"\nCondition: "
           << String::fromAscii(condition);
    if (values != nullptr)
        report << L"\nParameters: " << parameterNames << L"\nValues:     " << values->str();
    report << L"\nBuild timestamp: " << buildTimestamp() << L", OS: " << getOsInfoString().value();
    return String(report.str().c_str());
}

AssertHandler setCustomAssertHandler(AssertHandler handler, AssertHandlerScope scope) {
    const AssertHandler previous = effectiveHandler();
    AssertState& s = state();
    ScopedLock guard(s.handlerLock);
    switch (scope) {
    case AssertHandlerScope::GLOBAL:
        s.threadHandlers.clear();
        s.globalHandler = handler;
        break;
    case AssertHandlerScope::THREAD:
        s.threadHandlers[Utils::getThreadId()] = handler;
        break;
    default:
        throwStop(kStopSource, 527);
    }
    return previous;
}

namespace Detail {

bool preAssert(const AssertParameters& p) {
    if (const AssertHandler handler = effectiveHandler()) {
        t_lastPath = PreAssertPath::HANDLER;
        handler(p);
        return false;
    }
    debugPrint(u"!!! CASSERT fired:\n", p.toString());
    if (WinApi::nobodyAnswers()) {
        t_lastPath = PreAssertPath::UNLOCKED;
    } else {
        state().assertionLock.lock();
        t_lastPath = PreAssertPath::LOCKED;
    }
    if (g_ignoreAll.load())
        return false;
    if (isIgnored(p))
        return false;
    return Utils::isDebuggerAttached();
}

bool assertImpl(const AssertParameters& p) {
    if (!p.preassertDone && preAssert(p))
        OSTREL_DEBUG_BREAK();
    // Read at once: a nested assertion of this thread (from the window's loop) sets its own.
    const PreAssertPath path = t_lastPath;
    if (path == PreAssertPath::HANDLER)
        return true;
    struct Release {
        bool locked;
        ~Release() {
            if (locked)
                state().assertionLock.unlock();
        }
    } release{path == PreAssertPath::LOCKED};
    if (g_ignoreAll.load())
        return true;
    if (isIgnored(p))
        return true;
    if (showAssertWindow(p.toString()))
        markIgnored(p);
    return true;
}

void setIgnoreAllAsserts() { g_ignoreAll.store(true); }

void createAssertState() { g_state = new (g_stateStorage) AssertState(); }

} // namespace Detail

} // namespace Ostrel
