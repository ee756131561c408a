/*
 * Draws a closed choice box and the borderless list that opens beneath it, and turns clicks, wheel
 * steps and keys on either window into calls on one shared ComboBoxModel. The box owns the model;
 * the list and its canvas hold plain pointers to it, so the model is made before them and the
 * list's pointer is cleared when the box goes. The canvas keeps a highlighted row beside the
 * model's selection: pointer motion moves the highlight alone, while a click or a wheel step over
 * the list starts from the row under the pointer. Wheel and key handlers then copy the selection
 * back to the highlight and repaint.
 */
#include "ostrellibwx/combobox.h"

#include "ostrellib/utility/functiontracer.h"
#include "ostrellibwx/guiutils.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/sizer.h>

namespace Ostrel::Wx {

namespace {

// Caps the height of the scrolled list. comboListHeight in the model carries the same 17 as a
// literal for the frame around it, so the two have to change together.
constexpr int kMaximumRows = 17;
const wxColour kHighlight(0, 114, 188);

wxColour colourOf(const RgbBytes& c) { return wxColour(c.r, c.g, c.b); }

} // namespace

namespace Detail {

// The box's arrow, 15 x 20 on 68,68,68: a two-pixel bar at the left and a downward triangle of
// 7, 5, 3 and 1 pixels on rows 9 to 12 around column 8.
wxImage comboArrowImage(bool highlighted) {
    wxImage image(15, 20);
    image.SetRGB(wxRect(0, 0, 15, 20), 68, 68, 68);
    const wxColour bar = highlighted ? kHighlight : wxColour(37, 37, 37);
    const unsigned char point = highlighted ? 142 : 200;
    image.SetRGB(wxRect(0, 0, 2, 20), bar.Red(), bar.Green(), bar.Blue());
    // Each row is two pixels narrower than the one above and starts one pixel further right: row 0
    // covers x 5 to 11, row 3 only x 8.
    for (int row = 0; row < 4; ++row)
        image.SetRGB(wxRect(8 - (3 - row), 9 + row, 2 * (3 - row) + 1, 1), point, point, point);
    return image;
}

} // namespace Detail

ComboBox::ComboBox(wxWindow* parent, int id, int width, const Function<void(int)>& onSelect,
                   const Function<void(wxWindow*, WindowEvent)>& windowCallback, bool enabled)
    : SkorvaBorder(parent, id, wxTAB_TRAVERSAL, SkorvaBorderState::ENABLED), onWindowEvent(windowCallback) {
    arrowImage = scaleByDpi(wxBitmap(Detail::comboArrowImage(false)));
    arrowImageHighlighted = scaleByDpi(wxBitmap(Detail::comboArrowImage(true)));
    model = AutoPtr<ComboBoxModel>(new ComboBoxModel());
    model->onSelect = onSelect;
    model->owner = this;
    // The handler is taken once, here; event handlers pushed onto the parent later do not receive
    // the selection events through this pointer.
    model->eventTarget = parent ? parent->GetEventHandler() : nullptr;
    model->id = id;
    // Needs the finished model: the canvas made inside reads its selection while it is being
    // constructed.
    dropdown = new ComboBoxDropdown(this, model.get(), skin);
    if (onWindowEvent)
        onWindowEvent(dropdown, CREATED);

    Bind(wxEVT_LEFT_DOWN, &ComboBox::onLeftDown, this);
    // The second press of a quick pair arrives as a double click instead of a left down. Without
    // this binding it would be lost, and the list would not toggle for it.
    Bind(wxEVT_LEFT_DCLICK, &ComboBox::onLeftDown, this);
    Bind(wxEVT_SET_FOCUS, &ComboBox::onSetFocus, this);
    Bind(wxEVT_PAINT, &ComboBox::onPaint, this);
    Bind(wxEVT_MOUSEWHEEL, &ComboBox::onWheel, this);
    Bind(wxEVT_CHAR_HOOK, &ComboBox::onCharHook, this);
    SetMinSize(scaleByDpi(wxSize(width, 24)));
    SetSize(GetMinSize());
    if (enabled)
        state = state | SkorvaBorderState::ENABLED;
    else
        state = Flags<SkorvaBorderState>::fromValue(state.getValue() & ~uint32_t(SkorvaBorderState::ENABLED));
    // The qualified call runs the wxWindowBase version and no override. The ENABLED flag that the
    // frame painting reads is therefore set by hand above, and both must agree.
    wxWindowBase::Enable(enabled);
}

ComboBox::~ComboBox() {
    // The callback runs while the list's window still exists, so it can still use the pointer to
    // unregister it.
    if (onWindowEvent)
        onWindowEvent(dropdown, DESTROYED);
    // The list goes with the box's children, after the model: its handlers must find no model.
    if (dropdown)
        dropdown->model = nullptr;
}

// The model holds the entries and the selection; the list takes its height from the new count the
// next time toggle runs.
void ComboBox::setData(ArrayView<const Item> items) { model->setData(items); }
void ComboBox::selectIndex(int index, bool notify) { model->selectIndex(index, notify); }
void ComboBox::selectId(int id, bool notify) { model->selectId(id, notify); }
int ComboBox::getCount() const { return model->items.size; }
Optional<int> ComboBox::getSelectedIndex() const { return model->getSelectedIndex(); }
Optional<int> ComboBox::getSelectedId() const { return model->getSelectedId(); }

bool ComboBox::isInside(const wxPoint& screenPoint) const {
    return GetScreenRect().Contains(screenPoint) || (dropdown->IsShown() && dropdown->GetScreenRect().Contains(screenPoint));
}

void ComboBox::onLeftDown(wxMouseEvent&) { dropdown->toggle(); }

// The frame is painted as hovered while the box has the focus, hence the repaint. Skip lets the
// default focus handling continue.
void ComboBox::onSetFocus(wxFocusEvent& event) {
    Refresh();
    event.Skip();
}

void ComboBox::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = dc.GetSize();
    const int w = size.x;
    const int h = size.y;
    const int bw = arrowImage.IsOk() ? arrowImage.GetWidth() : 0;
    const int bh = arrowImage.IsOk() ? arrowImage.GetHeight() : 0;
    // A local copy, so that the look for focus or an open list does not stay behind in the state
    // of the box.
    Flags<SkorvaBorderState> flags = state;
    if (HasFocus() || dropdown->IsShown())
        flags = flags | SkorvaBorderState::HOVERED;
    Ostrel::Detail::paintSkorvaFrame(dc, w, h, flags);
    if (arrowImage.IsOk()) {
        // The arrow and the label share the width without overlapping: with w 100 and an arrow 15
        // wide, the arrow is clipped to x 83 to 97 and the label below to x 2 to 82.
        ScopedClippingRegion clip(dc, wxRect(w - bw - 2, 2, bw, h - 4));
        dc.DrawBitmap(arrowImage, w - bw - 2, (h - bh) / 2, false);
    }
    // Empty for -1 and for an index past the entries, so the lookup below stays within the list;
    // the frame and the arrow are drawn even then.
    const Optional<int> selected = model->getSelectedIndex();
    if (!selected)
        return;
    const Item& item = model->items[*selected];
    ScopedClippingRegion clip(dc, wxRect(2, 2, w - bw - 4, h - 4));
    dc.SetFont(setupStaticTextFont(dc.GetFont(), item.flags));
    const wxString label(item.label.toWide().get());
    const int th = dc.GetTextExtent(label).y;
    dc.SetTextForeground(IsEnabled() ? GetForegroundColour() : wxColour(110, 110, 110));
    // Centres the text between the two-pixel edges: h 24 and a text height of 16 give (24 - 16 -
    // 4) / 2 + 2 = 4.
    dc.DrawText(label, 8, (h - th - 4) / 2 + 2);
}

void ComboBox::onWheel(wxMouseEvent& event) {
    if (!IsEnabled())
        return;
    model->wheelStep(event.GetWheelRotation());
    // The list may be open while the box gets the wheel, so its highlight has to follow the new
    // selection.
    dropdown->canvas->highlighted = model->selected;
    dropdown->canvas->Refresh();
    Refresh();
}

void ComboBox::onCharHook(wxKeyEvent& event) {
    // Keys pressed with Control leave the selection alone, but the highlight and scroll position
    // are still brought in line with it.
    if (!event.ControlDown())
        model->handleKey(event.GetKeyCode());
    dropdown->ensureSelectionVisible();
    dropdown->canvas->highlighted = model->selected;
    dropdown->canvas->Refresh();
    Refresh();
}

ComboBoxDropdown::ComboBoxDropdown(ComboBox* comboBox, ComboBoxModel* comboModel, const GuiSkin& skin)
    : model(comboModel), owner(comboBox) {
    const Ostrel::Detail::FunctionElapsedTime timing("Function call: ", "Ostrel::Wx::ComboBoxDropdown::ComboBoxDropdown");
    // The base was default-constructed, so the native window exists only from this call on; the
    // child windows and the sizes below depend on it.
    Create(comboBox, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
           wxBORDER_SIMPLE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
    SetBackgroundColour(colourOf(skin.background));
    scrolledList = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    scrolledList->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    scrollUnit = scaleByDpi(6);
    // Rows are a whole number of scroll units high, so a scroll position can fall exactly on the
    // top of a row. With a unit of 6 and 18 for the text, a row is 18 high, three units.
    const int rowHeight = Detail::comboRowHeight(scrollUnit, scaleByDpi(18));
    scrolledList->SetScrollRate(0, scrollUnit);
    scrolledList->SetMaxSize(wxSize(GetSize().x, kMaximumRows * rowHeight + 2));
    // The frame's present size is kept in the canvas as initialSize; toggle takes the list's width
    // from it before the box's width replaces it.
    canvas = new Canvas(scrolledList, model, skin, rowHeight, this, GetSize());
    canvas->SetBackgroundColour(colourOf(skin.background));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(canvas, 0, wxEXPAND);
    column->AddSpacer(-2);
    scrolledList->SetSizerAndFit(column);
    scrolledList->Layout();
    Hide();
    SetMaxSize(wxSize(GetClientSize().x, -1));
    // Input can reach the frame or the canvas, depending on which has the focus or lies under the
    // pointer, so both feed the same handlers.
    for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(canvas)}) {
        window->Bind(wxEVT_MOUSEWHEEL, &ComboBoxDropdown::onWheel, this);
        window->Bind(wxEVT_CHAR_HOOK, &ComboBoxDropdown::onCharHook, this);
        window->Bind(wxEVT_KEY_DOWN, &ComboBoxDropdown::onKeyDown, this);
        window->Bind(wxEVT_KILL_FOCUS, &ComboBoxDropdown::onKillFocus, this);
    }
}

ComboBoxDropdown::~ComboBoxDropdown() = default;

wxString ComboBoxDropdown::GetName() const { return wxString("ComboBoxDropdown"); }

int ComboBoxDropdown::getRowHeight() const { return canvas->itemHeight; }

// Works out the sizes from the current entries on every call, then flips the visibility. The
// canvas gets the height of all rows and the frame at most 17 of them: 20 rows of 18 make a canvas
// of 362 in a frame of 308, and the rest is scrolled.
void ComboBoxDropdown::toggle() {
    if (!model)
        return;
    const int n = model->items.size;
    const int rowHeight = canvas->itemHeight;
    // Drops a highlight that the pointer left behind when the list was last open.
    canvas->highlighted = model->selected;
    canvas->Refresh();
    const int width = canvas->initialSize.x;
    canvas->SetMinSize(wxSize(width, n * rowHeight + 2));
    SetSize(wxSize(width, Detail::comboListHeight(n, rowHeight)));
    Layout();
    canvas->Refresh();
    const bool wasShown = IsShown();
    if (!wasShown) {
        // While opening, the frame takes the width of the box as it is now, since the box may have
        // been resized after construction.
        SetSize(wxSize(owner->GetClientSize().x, GetSize().y));
        Raise();
        // The list is a top-level frame, so its position is in screen coordinates: the box's top
        // left corner plus the box's height.
        Move(owner->GetScreenPosition() + wxPoint(0, owner->GetSize().y));
    }
    Show(!wasShown);
    // Comes after the layout above, because the scroll target depends on the height of the view.
    ensureSelectionVisible();
    owner->Refresh();
}

void ComboBoxDropdown::ensureSelectionVisible() {
    if (!model)
        return;
    int position = 0;
    // The position is in scroll units, not pixels, as are comboScrollTarget's result and the
    // argument of Scroll.
    scrolledList->GetViewStart(nullptr, &position);
    const Optional<int> target = Detail::comboScrollTarget(model->selected, canvas->itemHeight, scrollUnit, position,
                                                           scrolledList->GetSize().y);
    if (target)
        scrolledList->Scroll(0, *target);
}

void ComboBoxDropdown::onWheel(wxMouseEvent& event) {
    if (!model)
        return;
    // The step starts from the row under the pointer, not from the last committed one: with row 4
    // highlighted, a turn down selects row 5.
    model->selected = canvas->highlighted;
    if (model->selected != -1)
        owner->Refresh();
    model->wheelStep(event.GetWheelRotation());
    canvas->highlighted = model->selected;
    canvas->Refresh();
    ensureSelectionVisible();
    Refresh();
}

void ComboBoxDropdown::onCharHook(wxKeyEvent& event) {
    if (!model)
        return;
    if (!event.ControlDown())
        model->handleKey(event.GetKeyCode());
    canvas->highlighted = model->selected;
    canvas->Refresh();
    model->selected = canvas->highlighted;
    if (model->selected != -1)
        owner->Refresh();
    if (tabPressed) {
        moveFocus(this, event.ShiftDown() ? BACKWARD : FORWARD);
        tabPressed = false;
    }
    ensureSelectionVisible();
}

void ComboBoxDropdown::onKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_TAB)
        tabPressed = true;
}

void ComboBoxDropdown::onKillFocus(wxFocusEvent& event) {
    event.Skip();
    // GetWindow is the window that gains the focus, null when none of this program's does. With
    // the pointer over the box or the list, the list stays open: if it were hidden here before the
    // box handled its click, toggle would find it closed and open it again.
    if (!event.GetWindow() || !owner->isInside(wxGetMousePosition()))
        Hide();
    owner->Refresh();
}

ComboBoxDropdown::Canvas::Canvas(wxWindow* parent, ComboBoxModel* comboModel, const GuiSkin& canvasSkin, int rowHeight,
                                 ComboBoxDropdown* frame, const wxSize& size)
    : wxWindow(parent, wxID_ANY), highlighted(comboModel->selected), itemHeight(rowHeight), initialSize(size),
      model(comboModel), skin(canvasSkin), dropdown(frame) {
    Bind(wxEVT_PAINT, &Canvas::onPaint, this);
    Bind(wxEVT_MOTION, &Canvas::onMotion, this);
    Bind(wxEVT_LEFT_UP, &Canvas::onLeftUp, this);
    // Suppresses the default erasing, which would flicker. onPaint fills the two pixels at the top
    // and then the full width of the rows, the same n * itemHeight + 2 that toggle gives the
    // canvas.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}

ComboBoxDropdown::Canvas::~Canvas() = default;

void ComboBoxDropdown::Canvas::onPaint(wxPaintEvent&) {
    // Made before the model is checked: a paint handler has to create its wxPaintDC even when it
    // draws nothing, or the area stays invalid and is painted again and again.
    wxPaintDC dc(this);
    if (!dropdown->model)
        return;
    const int w = dc.GetSize().x;
    const wxColour background = colourOf(skin.background);
    dc.SetBrush(wxBrush(background));
    dc.SetPen(wxPen(background));
    dc.DrawRectangle(0, 0, w, 2);
    // The face of each row is derived from this font, so the flags of one entry do not carry over
    // to the next.
    const wxFont font = dc.GetFont();
    for (int32_t i = 0; i < model->items.size; ++i) {
        const wxColour fill = i == highlighted ? kHighlight : background;
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(wxPen(fill));
        dc.DrawRectangle(0, i * itemHeight + 2, w, itemHeight);
        dc.SetTextForeground(colourOf(skin.text));
        dc.SetFont(setupStaticTextFont(font, model->items[i].flags));
        dc.DrawText(wxString(model->items[i].label.toWide().get()), 5, i * itemHeight + 2);
    }
}

void ComboBoxDropdown::Canvas::onMotion(wxMouseEvent& event) {
    const wxPoint pointer = ClientToScreen(event.GetPosition());
    // Compared in screen coordinates: when the list scrolls under a resting pointer, the canvas
    // position changes but this one does not, and the highlight set by the wheel or a key
    // survives.
    if (pointer == lastPointer || !dropdown->model)
        return;
    const int32_t row = model->rowAt(event.GetY(), itemHeight);
    if (row != highlighted) {
        highlighted = row;
        Refresh();
    }
    lastPointer = pointer;
}

void ComboBoxDropdown::Canvas::onLeftUp(wxMouseEvent& event) {
    if (!dropdown->model)
        return;
    // A click past the rows, or into an empty list, selects nothing.
    const int32_t row = model->rowAt(event.GetY(), itemHeight);
    if (row >= 0) {
        model->selected = row;
        // Also reports a click on the row that was already selected, unlike a key press that
        // leaves the selection where it is.
        model->commitSelection(true);
    }
    dropdown->Hide();
}

} // namespace Ostrel::Wx
