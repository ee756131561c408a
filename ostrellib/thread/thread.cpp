/*
 * Starts, joins and detaches one system thread through the Host functions. The creator keeps a
 * Launch record on its stack, passes its address to the new thread and sleeps until the routine
 * signals. From then on m_handle stands for the thread until join or detach closes it and leaves
 * null.
 */
#include "ostrellib/thread/thread.h"

#include "ostrellib/platform/host/threads.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>

namespace Ostrel {

namespace {

Host::ThreadObject* toHost(ThreadHandle thread) { return reinterpret_cast<Host::ThreadObject*>(thread); }

// The start hand-shake: the creator waits under the mutex until the new thread has its copies.
struct Launch final : Thread::Started {
    void (*routine)(void*, Thread::Started&);
    void* start;
    std::mutex lock;
    std::condition_variable condition;
    bool started = false;

    void signal() override {
        const std::lock_guard guard(lock);
        started = true;
        // Notified with the mutex held, so the creator cannot wake and destroy the condition
        // during this call.
        condition.notify_all();
    }
};

// An exception leaving the routine ends the program, as one leaving a thread does.
void runThread(void* argument) noexcept {
    auto* launch = static_cast<Launch*>(argument);
    // Once the routine has signalled, the record may be gone, so nothing here reads it afterwards.
    launch->routine(launch->start, *launch);
}

} // namespace

Thread& Thread::operator=(Thread&& other) noexcept {
    if (m_handle)
        std::terminate();
    m_handle = std::exchange(other.m_handle, nullptr);
    return *this;
}

Thread::~Thread() {
    if (m_handle)
        std::terminate();
}

void Thread::launch(size_t stackBytes, StartRoutine routine, void* start) {
    Launch launch;
    launch.routine = routine;
    launch.start = start;
    int error = 0;
    Host::ThreadObject* thread = Host::createThread(stackBytes, runThread, &launch, error);
    if (thread == nullptr)
        throw std::system_error(error, std::generic_category(), "Thread");
    std::unique_lock guard(launch.lock);
    // The flag covers a signal that came before this wait, and spurious wake-ups.
    launch.condition.wait(guard, [&launch] { return launch.started; });
    m_handle = reinterpret_cast<ThreadHandle>(thread);
}

void Thread::detach() {
    if (m_handle)
        Host::closeThread(toHost(std::exchange(m_handle, nullptr)));
}

bool Thread::join(Optional<int64_t> timeout) {
    // False here means no thread is held, not a time-out; isJoinable tells the two apart.
    if (!m_handle)
        return false;
    // Only the low 32 bits count: 4294967297 waits one millisecond.
    const uint32_t milliseconds = timeout ? uint32_t(*timeout) : Host::kInfiniteWait;
    if (!Host::waitForThread(toHost(m_handle), milliseconds))
        return false;
    Host::closeThread(toHost(std::exchange(m_handle, nullptr)));
    return true;
}

} // namespace Ostrel
