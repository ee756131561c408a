#pragma once

// Ostrel::ProgressContext turns the engine's work into log lines: an opening piece per step
// ("Installing " + name + "... "), message lines in between and a closing line telling how the step
// went. It keeps the worst level reported since the last reset (0 done, 1 warnings, 2 failed), so
// that its owner can read the step's result.
//
//     ProgressContext progress(&logger);
//     {
//         ProgressStep step(progress, u"Installing LUT bundle");   // "Installing LUT bundle... "
//         progress.warning(u"Folder exists");                      // "Folder exists\n" at level 1
//     }                                                            // "Operation result: warnings\n"
//
// Without messages the closing line is only the result's name ("done\n"), which completes the
// opening piece on the display. A null logger writes nothing but keeps the level. A step does not
// reset the context: the owner calls reset before each step that must start clean. One thread at
// a time.

#include "ostreldeploy/shared/installerlogger.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

class ProgressContext {
public:
    explicit ProgressContext(InstallerLogger* logger) : m_logger(logger) {}
    ProgressContext(const ProgressContext&) = delete;
    ProgressContext& operator=(const ProgressContext&) = delete;

    // text + "... " at level 0.
    void beginStep(const String& text);
    // The closing line at the step's level; changes no state.
    void endStep();
    // text + "\n" at levels 0, 1 and 2; warning and error raise the level first.
    void status(const String& text);
    void warning(const String& text);
    void error(const String& text);
    // The logger's transient status display; nothing is logged.
    void setStatus(const String& text);
    void reset();
    int32_t getResult() const { return m_level; }

    InstallerLogger* getLogger() const { return m_logger; }
    bool isMessageWritten() const { return m_messageWritten; }

private:
    void write(const String& line, int32_t level);
    void message(const String& text, int32_t level);

    InstallerLogger* m_logger;
    int32_t m_level = 0;
    bool m_messageWritten = false;
};

// Opens a step when made and closes it when the scope ends, also by an exception.
class ProgressStep {
public:
    ProgressStep(ProgressContext& context, const String& text) : m_context(&context) { context.beginStep(text); }
    ~ProgressStep() { m_context->endStep(); }
    ProgressStep(const ProgressStep&) = delete;
    ProgressStep& operator=(const ProgressStep&) = delete;

private:
    ProgressContext* m_context;
};

} // namespace Ostrel
