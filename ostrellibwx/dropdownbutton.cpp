/*
 * Runs a button that opens a column of further buttons below itself when it is held down. A press
 * starts a one-shot timer; if it fires while the press lasts, the popup appears. The main button
 * itself handles the motion and the release for the popup's entries, comparing screen positions
 * with their rectangles. A release over an entry runs that entry's callback and, in the swapping
 * mode, exchanges its label and callback with those of the main button.
 */
#include "ostrellibwx/dropdownbutton.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/common/stop.h"
#include "ostrellibwx/guiutils.h"

#include <utility>

#include <wx/dcclient.h>
#include <wx/sizer.h>

namespace Ostrel::Wx {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellibwx\\dropdownbutton.cpp(";
constexpr int kLongPress = 150;

wxColour colourOf(const RgbBytes& c) { return wxColour(c.r, c.g, c.b); }

// The right and bottom edges are exclusive, so a point on the border of two stacked entries
// belongs to the lower one only.
bool contains(wxWindow* window, const wxPoint& screenPoint) {
    const wxPoint local = window->ScreenToClient(screenPoint);
    const wxSize size = window->GetSize();
    return local.x >= 0 && local.x < size.x && local.y >= 0 && local.y < size.y;
}

} // namespace

// Memory from ostrelMalloc has to go back through ostrelFree, so each new here must keep its
// matching delete, for the button and for its entries.
void* DropdownButton::operator new(size_t size) { return ostrelMalloc(size, 16); }
void DropdownButton::operator delete(void* pointer) { ostrelFree(pointer); }
void* DropdownButton::Entry::operator new(size_t size) { return ostrelMalloc(size, 16); }
void DropdownButton::Entry::operator delete(void* pointer) { ostrelFree(pointer); }
DropdownButton::Entry::~Entry() = default;

// Index 0 of ids, labels and callbacks describes the main button, the rest the popup's entries.
// There must be at least one label, and ids and callbacks must reach as far as labels: 3 labels
// make 2 entries, with labels[1] in entries[0].
DropdownButton::DropdownButton(wxWindow* parent, const GuiSkin& buttonSkin, Array<int> ids, const Array<wxString>& labels,
                               const wxBitmap& bitmap, const wxBitmap& disabledBitmap,
                               Array<Function<void()>> callbacks, Behavior behavior, bool enabled)
    : Button(parent, buttonSkin, ids[0], labels[0], bitmap, disabledBitmap, callbacks[0],
             behavior == TOGGLE ? Button::TOGGLE : Button::PUSH, enabled, SkorvaBorderState::ENABLED),
      swapSelected(behavior == SWAP_SELECTED) {
    popup = new wxFrame(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                        wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
    const wxSize entrySize = scaleByDpi(wxSize(73, 24));
    auto* column = new wxBoxSizer(wxVERTICAL);
    entries = Array<Entry*>(int64_t(labels.size - 1));
    for (int32_t i = 1; i < labels.size; ++i) {
        auto* entry = new Entry(popup, buttonSkin, ids[i], labels[i], wxNullBitmap, wxNullBitmap, callbacks[i],
                                Button::PUSH, true, SkorvaBorderState::ENABLED);
        entry->Show();
        entry->SetMinSize(entrySize);
        column->Add(entry, 0, 0, 0);
        entries[i - 1] = entry;
    }
    popup->SetSizerAndFit(column);
    popup->Hide();

    // The id 0 is what the timer binding below filters on; changing one without the other would
    // cut off onLongPress.
    longPressTimer.SetOwner(this, 0);
    // Never left null, because onMotion refreshes the previously hovered window without a check.
    hoveredWindow = this;
    // Only the long-press timer: the button watches its capture with a timer of its own.
    Bind(wxEVT_TIMER, &DropdownButton::onLongPress, this, 0);
    Bind(wxEVT_MOTION, &DropdownButton::onMotion, this);
    SetMinSize(entrySize);
    SetSize(entrySize);
}

DropdownButton::~DropdownButton() { longPressTimer.Stop(); }

// Index 0 is the main button and 1 to entries.size are the entries, so an index equal to
// entries.size is still valid: with 2 entries, 2 names entries[1]. Other values stop with an
// error.
void DropdownButton::setText(int index, const String& text) {
    if (index < 0 || index > entries.size)
        throwStop(kStopSource, 120);
    const wxString newLabel(text.toWide().get());
    if (index == 0)
        SetLabel(newLabel);
    else
        entries[index - 1]->SetLabel(newLabel);
}

void DropdownButton::onMouseDown(wxMouseEvent&) {
    if (!beginPress())
        return;
    // Fires once after 150 ms. A release before that stops it, and the popup does not open.
    longPressTimer.StartOnce(kLongPress);
    hoveredWindow = this;
    Refresh(true);
}

void DropdownButton::onLongPress(wxTimerEvent&) {
    // After a release or a lost capture the press is over: the late timer does nothing.
    if (!pressed)
        return;
    popup->Move(GetScreenPosition() + wxPoint(0, GetSize().y));
    popup->Show();
    popup->Raise();
    Refresh();
}

// Counts from 1, as in the constructor's arrays, which leaves 0 to mean no entry. A hidden popup
// also gives 0, so a short click cannot hit an entry.
int DropdownButton::entryAt(const wxPoint& screenPoint) const {
    if (!popup->IsShown())
        return 0;
    for (int32_t i = 0; i < entries.size; ++i)
        if (contains(entries[i], screenPoint))
            return i + 1;
    return 0;
}

void DropdownButton::onMotion(wxMouseEvent& event) {
    const wxPoint screen = ClientToScreen(event.GetPosition());
    // Sets or clears HOVERED on one candidate and repaints only when the pointer has reached a
    // different one. Refresh merely queues the painting, so a flag cleared later in the same pass
    // is still right when the window is drawn.
    auto track = [this, &screen](SkorvaBorder* candidate, Flags<SkorvaBorderState>& candidateState) {
        if (contains(candidate, screen)) {
            candidateState = candidateState | SkorvaBorderState::HOVERED;
            if (candidate != hoveredWindow) {
                candidate->Refresh();
                hoveredWindow->Refresh();
                hoveredWindow = candidate;
                Refresh();
            }
        } else {
            candidateState = Flags<SkorvaBorderState>::fromValue(candidateState.getValue() &
                                                                 ~uint32_t(SkorvaBorderState::HOVERED));
        }
    };
    track(this, state);
    if (popup->IsShown())
        for (Entry* entry : entries)
            track(entry, entry->hoverState());
}

void DropdownButton::onMouseUp(wxMouseEvent& event) {
    if (!pressed)
        return;
    longPressTimer.Stop();
    // Looked up before the popup is hidden, since entryAt finds nothing in a hidden one.
    const int chosen = entryAt(ClientToScreen(event.GetPosition()));
    if (chosen > 0 && entries[chosen - 1]->onClick)
        entries[chosen - 1]->onClick();
    popup->Hide();
    // Cleared ahead of the base handler, which therefore sees the main button as not hovered.
    state = Flags<SkorvaBorderState>::fromValue(state.getValue() & ~uint32_t(SkorvaBorderState::HOVERED));
    Button::onMouseUp(event);
    // Comes last, so the base handler still works with the old callback. Label and callback move
    // together and keep their pairing: after a release on "B", the main button reads "B" and the
    // entry takes the old label; the ids stay where they are.
    if (swapSelected && !toggleBehavior && chosen > 0) {
        Entry* entry = entries[chosen - 1];
        const wxString mainLabel = GetLabel();
        SetLabel(entry->GetLabel());
        entry->SetLabel(mainLabel);
        std::swap(onClick, entry->onClick);
    }
}

void DropdownButton::onCaptureLost(wxMouseCaptureLostEvent& event) {
    Button::onCaptureLost(event);
    // Without the capture the release may never arrive here, and the popup would stay open.
    popup->Hide();
}

void DropdownButton::onButtonPaint(wxPaintEvent& event) {
    Button::onButtonPaint(event);
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int w = size.x;
    const int h = size.y;
    const int d = scaleByDpi(10);
    const bool enabled = state.has(SkorvaBorderState::ENABLED);
    const bool hovered = state.has(SkorvaBorderState::HOVERED);
    dc.SetBrush(wxBrush(enabled ? colourOf(skin.toggledBackground) : wxColour(135, 135, 135), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(enabled && hovered ? wxColour(0, 114, 188) : wxColour(37, 37, 37), 1, wxPENSTYLE_SOLID));
    // A triangle in the lower right corner, drawn over the base button's picture: a client size of
    // 73 x 24 with d 10 gives (71, 22), (63, 22) and (71, 14).
    const wxPoint corner[] = {{w - 2, h - 2}, {w - d, h - 2}, {w - 2, h - d}};
    dc.DrawPolygon(3, corner, 0, 0, wxODDEVEN_RULE);
    // Carries out the entries' queued repaints at once, so their hover look keeps pace with the
    // main button's.
    for (Entry* entry : entries)
        entry->Update();
}

} // namespace Ostrel::Wx
