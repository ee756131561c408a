/*
 * Passes step and message text to an optional logger while tracking the worst level and whether a
 * message has interrupted the opening line. endStep reads both to choose its closing line, and
 * they carry over into the next step unless reset is called.
 */
#include "ostreldeploy/shared/progresscontext.h"

#include "ostreldeploy/shared/setupenums.h"

namespace Ostrel {

void ProgressContext::write(const String& line, int32_t level) {
    if (m_logger)
        m_logger->log(line, level);
}

// The level is raised before the logger test, so getResult also works without one. It only grows
// here: a warning after an error leaves 2.
void ProgressContext::message(const String& text, int32_t level) {
    if (level > m_level)
        m_level = level;
    if (!m_logger)
        return;
    write(text + String(u"\n"), level);
    m_messageWritten = true;
}

void ProgressContext::beginStep(const String& text) { write(text + String(u"... "), 0); }

void ProgressContext::endStep() {
    if (!m_logger)
        return;
    const String name = Detail::valueToString(m_level, operationResultNames());
    const String line = m_messageWritten ? String(u"Operation result: ") + name + String(u"\n") : name + String(u"\n");
    write(line, m_level);
}

void ProgressContext::status(const String& text) { message(text, 0); }

void ProgressContext::warning(const String& text) { message(text, 1); }

void ProgressContext::error(const String& text) { message(text, 2); }

void ProgressContext::setStatus(const String& text) {
    if (m_logger)
        m_logger->setStatus(text);
}

void ProgressContext::reset() {
    m_level = 0;
    m_messageWritten = false;
}

} // namespace Ostrel
