#pragma once

// Utils::TaskbarProgress: the progress shown on the program's button in the task manager.
//
//     Utils::TaskbarProgress progress(mainWindow);   // shows nothing yet
//     progress.setProgress(0.25f);                   // a quarter of the bar (from any thread)
//     progress.setIndeterminate();
//
// The button here is the program's launcher entry (host/launcherentry.h): normal progress goes out
// as "progress" (thousandths / 1000) with "progress-visible" true, idle as not visible, and
// indeterminate, for which the signal has no marquee, as visible at 0. A state equal to the last
// one sends nothing. The operations are serialised by a lock, so the last state sent is the last
// state set. Without a session bus or with a null window the state is kept and nothing is sent.

#include "ostrellib/common/api.h"
#include "ostrellib/platform/windowhandle.h"

namespace Ostrel::Utils {

class OSTRELLIB_API TaskbarProgress {
public:
    explicit TaskbarProgress(WindowHandle window);
    // Shows the idle state.
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    void setIdle();
    void setIndeterminate();
    // fraction x 1000 truncated toward zero, saturated to 32 bits; not clamped to 0..1000 (-1 and -2
    // are the idle and indeterminate states). NaN changes nothing.
    void setProgress(float fraction);

    // The state: -1 idle, -2 indeterminate, else thousandths.
    int getState() const;

    struct Block;

private:
    Block* m_block;
};

} // namespace Ostrel::Utils
