#pragma once

// Semaphore: a counting semaphore (a wxWidgets semaphore on the library's heap). A maximum of 0
// means no upper limit; such a semaphore can only start at 0.
//
//     Semaphore ready;              // empty, unlimited
//     // producer: ready.signal();
//     // consumer: if (ready.passOrWait(500)) { ... }
//
// An object that has been moved from may only be destroyed or assigned to.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"

#include <cstdint>

namespace Ostrel {

class OSTRELLIB_API Semaphore : public Object {
public:
    // Throws Exception "Invalid initial arguments to Ostrel::Semaphore." when a count is negative or
    // initial exceeds maximum, and "Creation of Ostrel::Semaphore failed." when the system
    // semaphore cannot be made.
    Semaphore(int32_t initialCount, int32_t maximumCount);
    // Initial 0, maximum 0.
    Semaphore();
    Semaphore(Semaphore&& other) noexcept;
    Semaphore& operator=(Semaphore&& other) noexcept;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    ~Semaphore();

    // Takes one unit. Only the low 32 bits of the time-out count, as an unsigned number of
    // milliseconds: 0 (and 0xFFFFFFFF, the system's INFINITE) waits without limit, any other value
    // at most that long. True when a unit was taken; false on time-out or error.
    bool passOrWait(int64_t timeoutMilliseconds);
    // Takes one unit if one is there, without waiting.
    bool tryPass();
    // Gives back one unit; false when that would exceed the maximum or the system call failed.
    bool signal();

private:
    void* m_semaphore;
};

} // namespace Ostrel
