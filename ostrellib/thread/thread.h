#pragma once

// Ostrel::Thread: one system thread, started with a stack size and a routine with its argument,
// then joined (with or without a time-out) or detached. The standby thread and the scheduler start
// their threads with it.
//
//     Thread worker(1 << 20, [](Settings settings) { run(settings); }, settings);
//     ...
//     if (!worker.join(5000))
//         worker.detach();
//
// The starting constructor returns only once the new thread has copied the routine and its
// argument, so both may be locals of the caller. A Thread that still holds a thread when it is
// destroyed or assigned to ends the program (std::terminate), as std::thread does: join or detach
// it first. When the system refuses a new thread the constructor throws std::system_error.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/thread/threadutils.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Ostrel {

class OSTRELLIB_API Thread {
public:
    Thread() noexcept = default;

    // Runs routine(argument) on a new thread with a stack of stackBytes. Library use only.
    template <typename Routine, typename Argument>
    Thread(size_t stackBytes, Routine routine, Argument argument) {
        struct Start {
            Routine* routine;
            Argument* argument;
        };
        Start start{&routine, &argument};
        launch(stackBytes, &Thread::startRoutine<Routine, Argument, Start>, &start);
    }

    Thread(Thread&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    // Closes the handle; the thread runs on by itself.
    void detach();
    ThreadHandle handle() const noexcept { return m_handle; }
    bool isJoinable() const noexcept { return m_handle != nullptr; }

    // Waits for the thread's end, at most timeout milliseconds (absent: no limit; the value goes
    // to the system as unsigned 32-bit, so 0xFFFFFFFF is no limit too). On a time-out answers false
    // and keeps the thread; otherwise forgets it and answers true.
    bool join(Optional<int64_t> timeout = {});

    // Called by the new thread once it holds its own copies: the creator may go on.
    class Started {
    public:
        virtual void signal() = 0;

    protected:
        ~Started() = default;
    };

private:
    using StartRoutine = void (*)(void* start, Started& started);

    template <typename Routine, typename Argument, typename Start>
    static void startRoutine(void* start, Started& started) {
        Start* source = static_cast<Start*>(start);
        Routine routine = std::move(*source->routine);
        Argument argument = std::move(*source->argument);
        started.signal();
        std::move(routine)(std::move(argument));
    }

    void launch(size_t stackBytes, StartRoutine routine, void* start);

    ThreadHandle m_handle = nullptr;
};

} // namespace Ostrel
