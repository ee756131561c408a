#include "ostreldeploy/installer/ui/coloredtextcontrol.h"

#include "ostreldeploy/installer/ui/wxtext.h"
#include "ostrellib/common/stop.h"

#include <wx/event.h>
#include <wx/thread.h>


namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostreldeploy\\shared\\ui\\coloredtextcontrol.cpp(";

struct MessagePayload {
    String text;
    wxColour colour;
    int32_t kind = 0; // 0 append, 1 replace the last entry
};

} // namespace

ColoredTextControl::ColoredTextControl(wxWindow* parent, const wxColour& defaultColour)
    : TextControl(parent, wxID_ANY, String(), wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH, {}, wxDefaultSize),
      m_lastColour(defaultColour), m_defaultColour(defaultColour) {
    SetBackgroundColour(wxColour(40, 40, 40));
    SetForegroundColour(defaultColour);
    Bind(wxEVT_THREAD, &ColoredTextControl::onMessage, this);
}

ColoredTextControl::~ColoredTextControl() = default;

void ColoredTextControl::append(const String& text, const wxColour& colour) { queue(text, colour, 0); }

void ColoredTextControl::append(const String& text) { queue(text, m_defaultColour, 0); }

// The last entry's colour is taken when the status is shown: entries queued before it may not
// have been shown yet when it is queued.
void ColoredTextControl::setStatus(const String& text) { queue(text, wxColour(), 1); }

void ColoredTextControl::queue(const String& text, const wxColour& colour, int32_t kind) {
    auto* event = new wxThreadEvent(wxEVT_THREAD, wxID_ANY);
    event->SetPayload(MessagePayload{text, colour, kind});
    QueueEvent(event);
}

void ColoredTextControl::onMessage(wxThreadEvent& event) {
    const MessagePayload message = event.GetPayload<MessagePayload>();
    wxTextAttr style = GetDefaultStyle();
    style.SetTextColour(message.kind == 1 ? m_lastColour : message.colour);
    SetDefaultStyle(style);
    const wxString text = Wizard::toWx(message.text);
    switch (message.kind) {
    case 0:
        m_lastStart = int32_t(GetLastPosition());
        m_hasEntry = true;
        AppendText(text);
        m_lastColour = message.colour;
        break;
    case 1:
        if (!m_hasEntry) {
            // nothing to replace yet: the status becomes the first entry
            m_lastStart = int32_t(GetLastPosition());
            m_hasEntry = true;
            AppendText(text);
            break;
        }
        Freeze();
        // the end is the text's end: one past it is outside the control
        Replace(m_lastStart, GetLastPosition(), text);
        PageDown();
        Thaw();
        break;
    default:
        throwStop(kStopSource, 87);
    }
}

} // namespace Ostrel
