#pragma once

// The colours of the skinned controls (GuiSkin) and the framed panel most of them are drawn in
// (SkorvaBorder), whose one-pixel frame shows whether the pointer is over the control and whether
// it is enabled.
//
//     GuiSkin skin;                       // the library's own colours
//     skin.background = {230, 80, 42};
//     Wx::applySkinRecursive(dialog, skin);
//
// The frame painter (Detail::paintSkorvaFrame) takes any device context, so a memory context
// shows exactly what the panel, the button, the check box and the combo box draw on the screen.

#include "ostrellib/containers/flags.h"
#include "ostrellib/image/color.h"
#include "ostrellibwx/api.h"

#include <cstdint>

#include <wx/panel.h>
#include <wx/timer.h>

class wxDC;
class wxMouseEvent;
class wxPaintEvent;
class wxTimerEvent;
class wxSizer;

namespace Ostrel {

struct GuiSkin {
    RgbBytes text{200, 200, 200};
    RgbBytes disabledText{110, 110, 110};
    RgbBytes background{68, 68, 68};
    // Read only by the collapsible panel's arrow outline.
    RgbBytes spare{37, 37, 37};
    RgbBytes toggledText{0, 0, 0};
    RgbBytes toggledBackground{39, 147, 255};
    RgbBytes pressedBackground{0, 73, 112};
    // Clickable texts, normal and hovered, when a skin is applied recursively.
    RgbBytes link{81, 167, 241};

    friend constexpr bool operator==(const GuiSkin&, const GuiSkin&) = default;
};
static_assert(sizeof(GuiSkin) == 24);

// A control that takes a skin of its own.
class ISkinnable {
public:
    virtual void applySkin(const GuiSkin& skin) = 0;

protected:
    ~ISkinnable() = default;
};

enum class SkorvaBorderState : uint32_t {
    // The pointer is inside the panel.
    HOVERED = 2,
    // The control is enabled; with HOVERED the inner frame turns blue.
    ENABLED = 4,
    // No dark outer frame and no bottom shading line.
    FLAT = 8,
};
OSTREL_FLAG_OPERATORS(SkorvaBorderState)

// A panel with the one-pixel frame of the skinned controls around its content. The pointer
// entering and leaving sets and clears HOVERED and repaints; Enable sets or clears ENABLED
// without repainting (a derived class that needs the new frame at once refreshes itself).
// GTK tells a disabled window nothing about the pointer, so while disabled the panel looks where
// the pointer is, 20 times a second, to keep HOVERED as the system's pointer events would.
class OSTRELLIBWX_API SkorvaBorder : public wxPanel {
public:
    SkorvaBorder(wxWindow* parent, wxWindowID id, long style = wxTAB_TRAVERSAL | wxNO_BORDER,
                 Flags<SkorvaBorderState> initialState = {});
    ~SkorvaBorder() override;

    bool Enable(bool enable = true) override;

    Flags<SkorvaBorderState> getState() const { return state; }

protected:
    // Lays out the content; owned by the panel once set with SetSizer.
    wxSizer* sizer = nullptr;
    // The one child window framed by the panel.
    wxWindow* content = nullptr;
    Flags<SkorvaBorderState> state;

private:
    void onPaint(wxPaintEvent& event);
    void onEnter(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void onHoverPoll(wxTimerEvent& event);
    void setHovered(bool hovered);

    wxTimer m_hoverPoll;
};

namespace Wx {

// Marks the controls that the library's own Tab navigation (moveFocus) visits. Exported, so its type
// is one across the library and the programs that derive from it.
struct OSTRELLIBWX_API Focusable {};

// A window class that keeps a skin of its own and takes its background and text colours from it.
template <typename Window>
class SkinnableMixin : public Window, public ISkinnable {
public:
    using Window::Window;

    void applySkin(const GuiSkin& newSkin) override {
        skin = newSkin;
        this->SetBackgroundColour(wxColour(skin.background.r, skin.background.g, skin.background.b));
        this->SetForegroundColour(wxColour(skin.text.r, skin.text.g, skin.text.b));
    }

protected:
    GuiSkin skin;
};

// Background and text colours of the window and of every window below it, children in list
// order; a clickable text also takes the link colour as its normal and hover colour. Skinnable
// controls and buttons keep the skin they were made with.
OSTRELLIBWX_API void applySkinRecursive(wxWindow* window, const GuiSkin& skin);

} // namespace Wx

namespace Detail {

// The frame of the skinned controls over (0, 0, width, height): outer 54,54,54 unless FLAT; inner
// 0,114,188 when HOVERED and ENABLED, else 37,37,37; unless FLAT, a bottom row of 85,85,85 whose
// two end pixels are 70,70,70. Nothing is filled.
OSTRELLIBWX_API void paintSkorvaFrame(wxDC& dc, int width, int height, Flags<SkorvaBorderState> state);

} // namespace Detail

} // namespace Ostrel
