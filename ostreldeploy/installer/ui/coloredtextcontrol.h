#pragma once

// Ostrel::ColoredTextControl: a read-only multi-line text that any thread may add coloured text to.
// Every call queues an event to the control itself; the text shows when the main thread's loop
// handles it, in the order queued.
//
//     log->append(u"Installing...\n", wxColour(232, 170, 39));   // from the worker
//     log->setStatus(u"Downloading (1 MiB)\n");                   // replaces the last entry
//
// A status text replaces the last appended entry, and any status written after it, in that entry's
// colour; with nothing appended yet it is appended.

#include "ostrellib/containers/string.h"
#include "ostrellibwx/textctrl.h"

#include <wx/colour.h>

#include <cstdint>

class wxThreadEvent;

namespace Ostrel {

class ColoredTextControl : public Wx::TextControl {
public:
    ColoredTextControl(wxWindow* parent, const wxColour& defaultColour);
    ~ColoredTextControl() override;

    void append(const String& text, const wxColour& colour);
    void append(const String& text);
    void setStatus(const String& text);

    const wxColour& getDefaultColour() const { return m_defaultColour; }

private:
    void queue(const String& text, const wxColour& colour, int32_t kind);
    void onMessage(wxThreadEvent& event);

    int32_t m_lastStart = 0;
    bool m_hasEntry = false;
    // Main thread only, as the fields above.
    wxColour m_lastColour;
    wxColour m_defaultColour;
};

} // namespace Ostrel
