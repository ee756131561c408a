// The taskbar progress over the launcher entry signal of the session bus.

#include "ostrellib/platform/taskbarprogress.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/platform/host/launcherentry.h"
#include "ostrellib/thread/lock.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace Ostrel::Utils {

// The shared state behind a TaskbarProgress. The lock guards the state and the sending; window and
// entry are set once in the constructor.
struct TaskbarProgress::Block {
    // Starts at 0, not at idle, so that the constructor's setIdle counts as a change and is really
    // sent.
    int32_t state = 0;
    SimpleLock lock;
    WindowHandle window;
    Host::LauncherEntry* entry = nullptr; // null: nothing to send to
};

namespace {

constexpr int32_t kIdle = -1;
constexpr int32_t kIndeterminate = -2;

// Shows the state; the caller holds the lock.
void show(TaskbarProgress::Block& block, int32_t state) {
    // Stored before the early return, so getState reports the new state even when there is nothing
    // to send to.
    block.state = state;
    if (block.entry == nullptr || !block.window)
        return;
    if (state == kIdle)
        Host::sendLauncherProgress(block.entry, 0.0, false);
    else if (state == kIndeterminate)
        Host::sendLauncherProgress(block.entry, 0.0, true);
    else
        Host::sendLauncherProgress(block.entry, double(state) / 1000.0, true);
}

// Comparing, storing and sending happen under one lock; otherwise two threads could store in one
// order and send in the other.
void change(TaskbarProgress::Block& block, int32_t state) {
    ScopedLock guard(block.lock);
    if (block.state != state)
        show(block, state);
}

} // namespace

// Window and entry must be in place before setIdle, because show sends nothing without them.
TaskbarProgress::TaskbarProgress(WindowHandle window)
    : m_block(new (ostrelMalloc(sizeof(Block), alignof(Block))) Block) {
    m_block->window = window;
    m_block->entry = Host::openLauncherEntry();
    setIdle();
}

TaskbarProgress::~TaskbarProgress() {
    // Idle goes out while the entry is still open. The block was built by placement new, so it is
    // destroyed by hand before its memory is freed.
    setIdle();
    Host::closeLauncherEntry(m_block->entry);
    m_block->~Block();
    ostrelFree(m_block);
}

void TaskbarProgress::setIdle() { change(*m_block, kIdle); }

void TaskbarProgress::setIndeterminate() { change(*m_block, kIndeterminate); }

void TaskbarProgress::setProgress(float fraction) {
    if (std::isnan(fraction))
        return;
    // 0.25 gives 250 and 0.9999 gives 999. The upper limit below is 2^31 because a float cannot
    // hold INT32_MAX exactly.
    const float thousandths = std::trunc(fraction * 1000.0f);
    // Saturated: past the 32-bit range the conversion would be undefined.
    const int32_t value = thousandths >= 2147483648.0f    ? INT32_MAX
                          : thousandths <= -2147483648.0f ? INT32_MIN
                                                          : int32_t(thousandths);
    change(*m_block, value);
}

int TaskbarProgress::getState() const {
    ScopedLock guard(m_block->lock);
    return m_block->state;
}

} // namespace Ostrel::Utils
