/*
 * Keeps a wxSemaphore in a block from ostrelMalloc and holds it as an untyped pointer, so the
 * header names no wxWidgets type. The constructor stores the pointer as its last step, and a move
 * hands the block over and leaves null behind. The wait and signal calls use the pointer without
 * testing it.
 */
#include "ostrellib/thread/semaphore.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"

#include <new>
#include <utility>
#include <wx/thread.h>

namespace Ostrel {

namespace {
wxSemaphore* asSemaphore(void* block) { return static_cast<wxSemaphore*>(block); }

// Undoes a placement new: the destructor runs first, then the block is freed. Null, as left by a
// move, is ignored.
void destroy(void* block) {
    if (block) {
        asSemaphore(block)->~wxSemaphore();
        ostrelFree(block);
    }
}

constexpr uint32_t kInfinite = 0xFFFFFFFF;
} // namespace

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount) : m_semaphore(nullptr) {
    // Checked before the system semaphore is made: wxWidgets would report invalid counts as a
    // failed assertion of its own before answering a semaphore that is not usable.
    if (maximumCount < 0 || initialCount < 0 || initialCount > maximumCount)
        throw Exception(String::fromAscii("Invalid initial arguments to Ostrel::Semaphore."));
    void* block = ostrelMalloc(sizeof(wxSemaphore), alignof(wxSemaphore));
    wxSemaphore* semaphore;
    try {
        semaphore = new (block) wxSemaphore(initialCount, maximumCount);
    } catch (...) {
        // Nothing was built in the block, so it is freed without a destructor call.
        ostrelFree(block);
        throw;
    }
    if (!semaphore->IsOk()) {
        destroy(block);
        throw Exception(String::fromAscii("Creation of Ostrel::Semaphore failed."));
    }
    m_semaphore = block;
}

Semaphore::Semaphore() : Semaphore(0, 0) {}

Semaphore::Semaphore(Semaphore&& other) noexcept : m_semaphore(std::exchange(other.m_semaphore, nullptr)) {}

Semaphore& Semaphore::operator=(Semaphore&& other) noexcept {
    // Without this test a self-move would destroy the semaphore and then keep the dangling
    // pointer.
    if (this != &other) {
        destroy(m_semaphore);
        m_semaphore = std::exchange(other.m_semaphore, nullptr);
    }
    return *this;
}

Semaphore::~Semaphore() { destroy(m_semaphore); }

bool Semaphore::passOrWait(int64_t timeoutMilliseconds) {
    // The value wraps modulo 2^32: -1 becomes 0xFFFFFFFF and 4294967296 becomes 0, both unlimited,
    // while 4294967297 waits one millisecond.
    const auto milliseconds = uint32_t(uint64_t(timeoutMilliseconds));
    if (milliseconds == 0 || milliseconds == kInfinite)
        return asSemaphore(m_semaphore)->Wait() == wxSEMA_NO_ERROR;
    return asSemaphore(m_semaphore)->WaitTimeout(milliseconds) == wxSEMA_NO_ERROR;
}

bool Semaphore::tryPass() { return asSemaphore(m_semaphore)->TryWait() == wxSEMA_NO_ERROR; }

bool Semaphore::signal() { return asSemaphore(m_semaphore)->Post() == wxSEMA_NO_ERROR; }

} // namespace Ostrel
