/*
 * Forwards each lock call to a system lock built in heap storage, which the object owns until its
 * destructor, and turns returned error codes into exceptions.
 */
#include "ostrellib/thread/readerwriterlock.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/platform/host/locks.h"

#include <system_error>

namespace Ostrel {

namespace {
void check(std::error_code error, const char* operation) {
    if (error)
        throw std::system_error(error, operation);
}
} // namespace

ReaderWriterLock::ReaderWriterLock() : m_lock(ostrelMalloc(Host::kLockStorageSize, Host::kLockStorageAlignment)) {
    if (const std::error_code error = Host::readerWriterLockCreate(m_lock)) {
        // A constructor that throws gets no destructor call, so the storage is freed here or it
        // leaks.
        ostrelFree(m_lock);
        throw std::system_error(error, "ReaderWriterLock");
    }
}

ReaderWriterLock::~ReaderWriterLock() {
    Host::readerWriterLockDestroy(m_lock);
    ostrelFree(m_lock);
}

void ReaderWriterLock::lockRead() { check(Host::readerWriterLockRead(m_lock), "ReaderWriterLock::lockRead"); }
// Readers and the writer leave through the same host call; only the operation name in the error
// differs from unlockWrite.
void ReaderWriterLock::unlockRead() { check(Host::readerWriterLockUnlock(m_lock), "ReaderWriterLock::unlockRead"); }
void ReaderWriterLock::lockWrite() { check(Host::readerWriterLockWrite(m_lock), "ReaderWriterLock::lockWrite"); }
void ReaderWriterLock::unlockWrite() { check(Host::readerWriterLockUnlock(m_lock), "ReaderWriterLock::unlockWrite"); }

} // namespace Ostrel
