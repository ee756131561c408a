#pragma once

// Whether somebody can answer a window: the layer's no-user switch and the state of the GUI.
//
//     if (WinApi::nobodyAnswers())
//         return writeToStandardError(text), defaultAnswer;
//
// Nobody answers without a display, without the GUI started on the main thread, on any thread but
// the main one (nothing there touches GTK or waits for the main thread), and whenever the program
// runs unattended and has set the no-user switch (also with a display).

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"

namespace Ostrel::WinApi {

// The no-user switch; off at start.
OSTRELLIB_API void setNoUser(bool noUser);
OSTRELLIB_API bool isNoUser();

// The calling thread is the main one and the GUI runs on it (its start found a display).
OSTRELLIB_API bool isGuiRunningHere();

// The no-user switch is set or the GUI does not run on the calling thread.
OSTRELLIB_API bool nobodyAnswers();

// On the main thread with the GUI running: dispatches one pending event of the GUI's main loop
// without waiting; false when none was pending (or there is no GUI here).
OSTRELLIB_API bool runGuiIteration();

// What a message box that nobody answers shows here: the title, ": ", the text and a line end on
// standard error, in one write, so that the line stays whole beside other threads' output.
OSTRELLIB_API void writeUnansweredBox(const String& title, const String& text);

// Runs the GUI's pending events, which sends what it still holds for the display (a window that
// was just hidden stays on the screen until then). Nothing without a GUI here.
OSTRELLIB_API void flushGui();

} // namespace Ostrel::WinApi
