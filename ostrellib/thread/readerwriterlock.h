#pragma once

// ReaderWriterLock: many readers or one writer. Writers are preferred: once a writer waits for the
// current readers to leave, a new reader waits until that writer has unlocked, so a steady stream
// of readers cannot starve writers. One pointer to the system lock on the library's heap. Errors of
// the system lock (the writer asking again, too many readers) are thrown as std::system_error.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"

namespace Ostrel {

class OSTRELLIB_API ReaderWriterLock : public Object {
public:
    ReaderWriterLock();
    ReaderWriterLock(const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;
    ~ReaderWriterLock();

    void lockRead();
    // Only by a thread that holds a read lock.
    void unlockRead();
    void lockWrite();
    // Only by the thread that holds the write lock.
    void unlockWrite();

private:
    void* m_lock;
};

} // namespace Ostrel
