#pragma once

// The programs the setup looks for by name ("3dsmax.exe", "Ostrel.exe", ...) are looked for on
// the whole machine, so test processes running in parallel would see each other's copies. Every
// test that starts such a program, or runs the setup's check for them, holds this lock while it
// does: an exclusive flock of a file of the sources (which exists on every checkout), taken once
// per process however many holders there are.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace Ostrel::Test {

class ProgramNamesLock {
public:
    ProgramNamesLock() {
        const std::lock_guard<std::mutex> guard(state().mutex);
        if (state().holders++ == 0) {
            state().fd = ::open(OSTREL_TEST_SUPPORT_DIR "/programnames.h", O_RDONLY | O_CLOEXEC);
            if (state().fd < 0 || ::flock(state().fd, LOCK_EX) != 0) {
                state().holders = 0;
                throw std::runtime_error("cannot take the lock of the program names");
            }
        }
    }
    ProgramNamesLock(const ProgramNamesLock&) = delete;
    ProgramNamesLock& operator=(const ProgramNamesLock&) = delete;
    ~ProgramNamesLock() {
        const std::lock_guard<std::mutex> guard(state().mutex);
        if (--state().holders == 0)
            ::close(state().fd);
    }

private:
    struct State {
        std::mutex mutex;
        int holders = 0;
        int fd = -1;
    };
    static State& state() {
        static State shared;
        return shared;
    }
};

} // namespace Ostrel::Test
