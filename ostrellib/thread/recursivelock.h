#pragma once

// RecursiveLock: a mutex that the thread holding it may lock again; each lock needs its unlock.
// One pointer to the system mutex on the library's heap, like SimpleLock. Errors of the system
// mutex are thrown as std::system_error.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"

namespace Ostrel {

class OSTRELLIB_API RecursiveLock : public Object {
public:
    RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;
    ~RecursiveLock();

    void lock();
    // Only by the thread that holds the lock.
    void unlock();

private:
    void* m_mutex;
};

} // namespace Ostrel
