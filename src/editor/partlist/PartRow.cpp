/*
 * Runs one row of the part list as a window of child controls. setIndex changes the binding: it
 * ties the controls to a part's parameters, while the window keeps its old look until rebuild
 * runs, on WM_CREATE or WM_PART_ROW_UPDATE. rebuild makes the missing child windows, shows or
 * hides each one and records the result in _lookIndex and _lookPart. Creation and layoutParts
 * scale the same table, _specs, so both place a control alike. eraseBackground paints from a
 * cached bitmap that is also lent to the controls through _background; dropBackground discards it
 * whenever size, theme or binding changes.
 */
#include "editor/partlist/PartRow.h"

#include "controls/colour/ColourThemes.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"
#include "editor/logic/partlist/PartRowColours.h"
#include "editor/partlist/PartListPanel.h"
#include "synth/params/PartParams.h"

#include <algorithm>
#include <string>

namespace Editor {

// Ties the PartRowStyle constants to the Win32 bits they must equal, so a mismatch stops the build
// instead of making windows with the wrong style.
static_assert(PartRowStyle::child == (WS_CHILD | WS_VISIBLE));
static_assert(PartRowStyle::tabStop == (WS_CHILD | WS_VISIBLE | WS_TABSTOP));
static_assert(PartRowStyle::noParentNotify == WS_EX_NOPARENTNOTIFY);

namespace {

// The labels' text: Calibri at 8.3 points times the user's scale factor.
constexpr int s_labelPointTenths = 83;

// Works out the colours of every theme on the first call and then hands out references into that
// one table, so callers may hold them without copying. An index below 0 or from s_themeCount up
// gets the colours of theme 0.
const PartRowColours& coloursOf(std::int32_t themeIndex)
{
    static const std::array<PartRowColours, s_themeCount> s_colours = [] {
        std::array<PartRowColours, s_themeCount> all{};
        for (int i = 0; i < s_themeCount; ++i)
            all[static_cast<std::size_t>(i)] = partRowColours(s_colourThemes[static_cast<std::size_t>(i)]);
        return all;
    }();
    const int i = themeIndex >= 0 && themeIndex < s_themeCount ? themeIndex : 0;
    return s_colours[static_cast<std::size_t>(i)];
}

}  // namespace

// CS_OWNDC gives the window one device context for its whole life, so the clip region that
// updateClipRegion selects into it stays in force for later drawing. _name takes the address of
// _background, which is declared before it and is therefore already constructed.
PartRow::PartRow(PartListPanel& panel, std::int32_t themeIndex)
    : Controls::CustomWnd(CS_OWNDC, nullptr, 0), Controls::ThemeClient(themeIndex), _panel(panel),
      _name(PatchSelector::partMode, panel.library(), panel.commands(), &_background)
{
    // Before any part can feed it: the meter's channels are fixed while audio may reach it.
    _meter.configure(2, 0, false, 0);
    _addButton.setLabel("Add Part");
    _background.owner = this;
    // Only the address of _cache is handed over. The memory DC behind it is made by
    // eraseBackground and may be dropped and made again, always in this same object.
    _background.memDc = &_cache;
    for (Controls::Label* label : {&_number, &_channelLabel, &_voicesLabel})
        label->pProvider = &_background;
}

PartRow::~PartRow()
{
    // Done here, while the object is still a whole PartRow, so WM_DESTROY reaches this class's
    // windowProc and the child windows go before the control members are destroyed.
    destroyWindow();
    unbind();
}

ui::Wnd* PartRow::targetOf(PartRowControl control)
{
    switch (control) {
    case PartRowControl::AddButton:
        return &_addButton;
    case PartRowControl::DeleteButton:
        return &_deleteButton;
    case PartRowControl::NumberLabel:
        return &_number;
    case PartRowControl::NameSelector:
        return &_name;
    case PartRowControl::KeyRange:
        return &_keyRange;
    case PartRowControl::ChannelLabel:
        return &_channelLabel;
    case PartRowControl::ChannelSelector:
        return &_channel;
    case PartRowControl::VoicesLabel:
        return &_voicesLabel;
    case PartRowControl::VoicesSelector:
        return &_voices;
    case PartRowControl::PanSlider:
        return &_pan;
    case PartRowControl::MuteToggle:
        return &_mute;
    case PartRowControl::LevelSlider:
        return &_level;
    case PartRowControl::Meter:
        return &_meter;
    }
    // A value without a case gives null, which rebuild, layoutParts and the create step in
    // rebuildControls all skip.
    return nullptr;
}

// Copies the constant design table into entries that also carry the control object; a copy is
// needed because rebuildControls may fill in the meter's right edge. It appends, so it must run
// only while _specs is empty. The table's order matters: the add button is found by its enum value
// and the meter is taken to be the last entry.
void PartRow::buildSpecs()
{
    _specs.reserve(s_partRowControls.size());
    for (const PartRowControlLayout& c : s_partRowControls)
        _specs.push_back({{c.id, RECT{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}, c.style, c.text,
                           c.windowClass, targetOf(c.control)},
                          c.exStyle});
}

// With the part that is already bound, the bindings stay as they are and only the index changes.
// The numbered labels follow later, when rebuild calls relabel.
void PartRow::setIndex(int index, Synth::PartParams* part)
{
    _index = index;
    if (part == nullptr)
        _name.setPartIndex(-1, false);
    // A removed part stays whole until the list has caught up, so its controls leave it properly.
    if (part != _part) {
        if (part == nullptr) {
            unbind();
        } else {
            // No unbind comes first when one part replaces another: PartRowSlider::bind leaves the
            // old parameter itself before it joins the new one.
            _part = part;
            bindControls();
        }
    }
    dropBackground();
}

// Must run while the part still exists, because the sliders call removeListener on their old
// parameter here. _part is cleared last.
void PartRow::unbind()
{
    _mute.attach(nullptr);
    ParameterBase* const none[2] = {nullptr, nullptr};
    _keyRange.attachParams(none);
    _pan.bind(nullptr);
    _level.bind(nullptr);
    _channel.attach(nullptr);
    _voices.attach(nullptr);
    _part = nullptr;
}

// Needs _part to be set already, as setIndex does; it is dereferenced without a check.
void PartRow::bindControls()
{
    _mute.attach(&_part->mute);
    ParameterBase* const range[2] = {&_part->rangeLow, &_part->rangeHigh};
    _keyRange.attachParams(range);
    _pan.bind(&_part->pan);
    _level.bind(&_part->outputLevel);
    _channel.attach(&_part->channel);
    _voices.attach(&_part->voices);
    // Controls whose windows exist show the new part's values at once.
    for (ParamUIListener* control :
         std::initializer_list<ParamUIListener*>{&_mute, &_keyRange, &_pan, &_level, &_channel, &_voices})
        if (control->hasWindow())
            control->update({UpdateContext::Type::Refresh, true});
}

// Reads the row's own WS_VISIBLE bit. IsWindowVisible would also answer no while a parent window
// is hidden.
bool PartRow::isShown() const
{
    return hwnd() != nullptr && (GetWindowLongA(hwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Both the binding and the last drawn look must match. If a row drawn as index 1 is given
// setIndex(2, p), looksLike(2, p) stays false until rebuild has run, because _lookIndex is still
// 1.
bool PartRow::looksLike(int index, const Synth::PartParams* part) const
{
    return isShown() && _index == index && _part == part && _lookIndex == index && _lookPart == part;
}

// Needs a control that has a window. It acts only on a change, so a rebuild that alters nothing
// sends no show or hide; SW_SHOWNA shows the child without activating it.
void PartRow::setShown(ui::Wnd& control, bool bShown)
{
    const bool bVisible = (GetWindowLongA(control.hwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
    if (bVisible != bShown)
        control.showWindow(bShown ? SW_SHOWNA : SW_HIDE);
}

void PartRow::rebuild()
{
    if (hwnd() == nullptr)
        return;
    // Windows come first, since the loop below skips controls that have none, and the clip region
    // comes after the loop because it is cut from the meter's window.
    rebuildControls();
    const bool bBound = _part != nullptr;
    for (const RowControlSpec& row : _specs) {
        ui::Wnd* control = row.spec.target;
        if (control == nullptr || control->hwnd() == nullptr)
            continue;
        // Unbound, only the add button shows. Bound at _index 0, everything shows but the add and
        // delete buttons; at _index 2, everything but the add button.
        const bool bShown =
            control == &_addButton ? !bBound : bBound && (control != &_deleteButton || _index > 0);
        setShown(*control, bShown);
    }
    if (bBound)
        relabel();
    updateClipRegion();
    _lookIndex = _index;
    // Kept for comparison in looksLike and never dereferenced, so it may outlast the part.
    _lookPart = _part;
}

void PartRow::conceal()
{
    setIndex(_index, nullptr);
    if (hwnd() != nullptr && isShown())
        showWindow(SW_HIDE);
    // -1 stands for no row, so looksLike does not take the hidden window for a finished row until
    // the next rebuild.
    _lookIndex = -1;
    _lookPart = nullptr;
}

void PartRow::rebuildControls()
{
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    const RECT client = getClientRect();
    if (_specs.empty())
        buildSpecs();
    // A reference into _specs, so a right edge worked out here also serves later calls of
    // layoutParts. It is filled in only while the meter's width is below 1 and the row has a
    // width, and it must be set before scaledPlaces reads the table.
    RECT& meter = _specs.back().spec.rect;
    if (client.right > 0 && meter.right - meter.left < 1)
        meter.right = partRowMeterRight(client.right, scale.x());

    // Placed as layoutParts places them, those apart in the design kept apart.
    const std::vector<RECT> places = scaledPlaces(_specs, scale);
    // Skips controls that already have a window, which is what lets rebuild run again and again.
    // The place is found by the entry's position in _specs, so row must be a reference into that
    // vector and not a copy.
    auto create = [&](const RowControlSpec& row) {
        const ControlSpec& spec = row.spec;
        if (spec.target == nullptr || spec.target->hwnd() != nullptr)
            return;
        spec.target->createEx(row.exStyle, spec.windowClass, spec.text, spec.style,
                              places[static_cast<std::size_t>(&row - _specs.data())], hwnd(),
                              static_cast<UINT>(spec.id));
    };

    // The placeholder needs just one window; the other controls get theirs once a part is bound.
    if (_part == nullptr) {
        applyColours();
        create(_specs[static_cast<std::size_t>(PartRowControl::AddButton)]);
        return;
    }

    const Controls::BackgroundSource background{&_background,
                                                static_cast<std::uint8_t>(isComposited() ? 0 : 1)};
    _mute.setup(Controls::Button::toggle, 0, false, true, {});
    _keyRange.setup(20, 8, true, background);
    _keyRange.setRange({0, 127});
    _pan.setLayout(0, 8, -1, 16, 0, 3, 0, background, true);
    _level.setLayout(0, 8, -1, 19, 0, 3, 0, background, true);
    _channel.setup(1, 1, 11, {});
    _voices.setup(1, 1, 11, {});
    _name.setPartIndex(_index, false);
    // Set before the windows are made, so that their first paint already has the theme's colours.
    applyColours();
    // The first part cannot be deleted: its row makes no delete button until it moves.
    for (const RowControlSpec& row : _specs) {
        if (row.spec.target == &_addButton || (row.spec.target == &_deleteButton && _index == 0))
            continue;
        create(row);
    }
}

// Shown numbers count from 1: _index 2 gives "3", "Delete Part 3" and "Mute Part 3".
void PartRow::relabel()
{
    const std::string number = std::to_string(_index + 1);
    _name.setPartIndex(_index, false);
    _deleteButton.setLabel("Delete Part " + number);
    _mute.setLabel("Mute Part " + number);
    if (_number.hwnd() != nullptr)
        _number.setWindowText(number.c_str());
}

void PartRow::applyColours()
{
    const PartRowColours& c = coloursOf(getThemeIndex());
    _name.applyTheme(getThemeIndex());
    for (Controls::Button* button : {&_addButton, &_deleteButton})
        button->setColours(c.face, c.buttonFace, c.buttonText, c.buttonTextHot, Controls::Button::keepColour,
                           Controls::Button::keepColour, c.buttonFace);
    // Has to be set before showLock below, which uses it as the toggle's background when the
    // parameter is not locked.
    _mute.normalBackground = c.face;
    _mute.setColours(c.face, c.buttonFace, c.buttonText, c.buttonTextHot, Controls::Button::keepColour,
                     c.muteOn, c.buttonFace);
    _keyRange.setColours(c.face, c.accent[0], c.accent[1], c.accent[2], c.labelText);
    for (PartRowSlider* slider : {&_pan, &_level})
        slider->setColours(c.face, Controls::SliderAndText::keepColour, c.accent[0], c.accent[1], c.accent[2],
                           c.labelText);
    for (ParamCtrlTextSel* selector : {&_channel, &_voices})
        selector->setColours(c.face, c.accent[0], c.selectorText, c.selectorHighlight,
                             Controls::Button::keepColour, c.popupText);
    const COLORREF clipMarks[2] = {c.meterClipMarks[0], c.meterClipMarks[1]};
    COLORREF bars[5];
    // std::copy does not check the target's size, so meterBars must not hold more than the five
    // entries of bars.
    std::copy(c.meterBars.begin(), c.meterBars.end(), bars);
    _meter.setColours(c.face, clipMarks, bars);

    // bInval is false, so the lock looks are set without a repaint for each control;
    // onThemeChanged redraws the whole row afterwards.
    constexpr UpdateContext quiet{UpdateContext::Type::Init, false};
    _mute.setLockColour(c.lock);
    _mute.showLock(quiet, _mute.getParam());
    _keyRange.setLockColour(c.lock);
    _keyRange.showLock(quiet, _keyRange.getParam());
    for (PartRowSlider* slider : {&_pan, &_level}) {
        slider->setLockColour(c.lock);
        slider->showLock(quiet, slider->getParam());
    }
    for (ParamCtrlTextSel* selector : {&_channel, &_voices}) {
        selector->setLockColour(c.lock);
        selector->showLock(quiet, selector->getParam());
    }
}

void PartRow::onThemeChanged()
{
    applyColours();
    // Dropped before the redraw, so the erase that follows builds the picture in the new colours.
    // The children are redrawn too, as they use theme colours and the lent background.
    dropBackground();
    if (hwnd() != nullptr)
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Cuts the meter's box out of the area the row draws in, so that painting the row's background
// leaves the meter alone. With a client of 400 by 60 and a meter from (300, 10) to (390, 50), the
// region is the whole row less that box. While the meter has no window, _meterRect keeps its last
// value, at first an empty rectangle that removes nothing.
void PartRow::updateClipRegion()
{
    if (hwnd() == nullptr)
        return;
    if (_meter.hwnd() != nullptr) {
        RECT r = _meter.getClientRect();
        // A RECT is laid out as two POINTs, so both corners are mapped in one call from the
        // meter's coordinates to the row's.
        MapWindowPoints(_meter.hwnd(), hwnd(), reinterpret_cast<POINT*>(&r), 2);
        _meterRect = r;
    }
    ui::Rgn whole;
    whole.createRect(getClientRect());
    ui::Rgn meter;
    meter.createRect(_meterRect);
    // CombineRgn writes into a region that must already exist, so an empty one is made first.
    _clip.createRect(RECT{0, 0, 0, 0});
    CombineRgn(_clip.get(), whole.get(), meter.get(), RGN_DIFF);
    ui::ClientDc dc(hwnd());
    dc.selectClipRgn(_clip.get());
}

// GDI does not delete a bitmap that is still selected into a device context. The old bitmap
// therefore goes back first, then the DC is deleted, and the row's bitmap goes last. A call with
// no cache does nothing.
void PartRow::dropBackground()
{
    if (_cache.get() == nullptr)
        return;
    SelectObject(_cache.get(), _cacheOldBitmap);
    _cache.deleteDc();
    _cacheBitmap.reset();
}

void PartRow::eraseBackground(ui::Dc* dc)
{
    if (_part == nullptr)
        return;
    const bool isCurrent = _panel.currentPartIndex() == _index;
    const RECT client = getClientRect();
    RECT area{};
    // If the row is as current as it was, only the clip box needs copying. If that has changed,
    // the gradient differs everywhere, so the picture is built again and the whole client area is
    // copied.
    if (isCurrent == _bWasCurrent) {
        dc->getClipBox(area);
    } else {
        dropBackground();
        _bWasCurrent = isCurrent;
        area = client;
    }
    if (_cache.get() == nullptr) {
        _cache.createCompatible(dc->get());
        // Made compatible with the target DC: a fresh memory DC holds a monochrome bitmap, and one
        // made to match it would be monochrome too.
        _cacheBitmap.createCompatible(dc->get(), client.right, client.bottom);
        _cacheOldBitmap = SelectObject(_cache.get(), _cacheBitmap.get());
        const PartRowColours& c = coloursOf(getThemeIndex());
        const COLORREF frame[2] = {c.frameLight, c.face};
        drawCachedShape(&_cache, &client, 1, frame, 2, true, 2);
        RECT inner = client;
        // Shrunk by one pixel on each side so that the gradient leaves the frame visible: 200 by
        // 50 becomes 198 by 48.
        InflateRect(&inner, -1, -1);
        const std::array<Colour, 2>& pair = isCurrent ? c.currentGradient : c.gradient;
        const COLORREF gradient[2] = {pair[0], pair[1]};
        gradientFillRect(&_cache, &inner, gradient, GRADIENT_FILL_RECT_V);
    }
    if (!IsRectEmpty(&area))
        dc->bitBlt(area.left, area.top, area.right - area.left, area.bottom - area.top, _cache.get(),
                   area.left, area.top, SRCCOPY);
}

void PartRow::select()
{
    // A placeholder has no part to select, and a row that is already current does not trouble the
    // panel again.
    if (_part == nullptr || _panel.currentPartIndex() == _index)
        return;
    _panel.selectPart(_index);
}

void PartRow::layoutParts()
{
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    // The picture and the clip region both fit the old size. The clip is lifted from the window's
    // DC for the move and is set again at the end, when the meter has its new place.
    dropBackground();
    _clip.reset();
    ui::ClientDc dc(hwnd());
    dc.selectClipRgn(nullptr);
    // The key range's last column, rounded on its own, would reach over the "Ch" label beside it.
    const std::vector<RECT> places = scaledPlaces(_specs, scale);
    for (const RowControlSpec& row : _specs) {
        if (row.spec.target == nullptr || row.spec.target->hwnd() == nullptr)
            continue;
        const RECT& r = places[static_cast<std::size_t>(&row - _specs.data())];
        row.spec.target->setWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                      SWP_NOREDRAW | SWP_NOZORDER);
    }
    updateClipRegion();
}

// Samples that arrive before the meter has a window are dropped, not stored.
void PartRow::feed(int frames, const float* const* pChannels)
{
    if (_meter.hwnd() != nullptr)
        _meter.accumulate(frames, pChannels);
}

void PartRow::refreshMeter()
{
    // The meter keeps its window after the part is unbound, so _part is tested too; otherwise a
    // placeholder would go on refreshing a hidden meter.
    if (_part != nullptr && _meter.hwnd() != nullptr)
        _meter.refresh();
}

void PartRow::preCreateWindow(CREATESTRUCTA& cs)
{
    // Lets dialog-style keyboard navigation step into the row's child controls. A row created with
    // zero width starts disabled.
    cs.dwExStyle |= WS_EX_CONTROLPARENT;
    cs.style |= WS_TABSTOP;
    if (cs.cx == 0)
        cs.style |= WS_DISABLED;
    Controls::CustomWnd::preCreateWindow(cs);
}

LRESULT PartRow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // The base must accept the creation before any child is made; -1 is passed on and makes
        // CreateWindowEx fail.
        if (Controls::CustomWnd::windowProc(msg, wParam, lParam) == -1)
            return -1;
        rebuild();
        return 0;
    }
    case WM_PART_ROW_UPDATE:
        rebuild();
        return 1;
    case WM_WINDOWPOSCHANGED: {
        // A row hidden (concealed, or while it turns between the placeholder and a part's row) or
        // moved to another cell between a press and its release takes the release and the leave
        // from its buttons, which are not told: shown again, perhaps for another part, they would
        // look pressed or hot for good. The release itself still counts where it lands.
        const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
        if ((flags & SWP_HIDEWINDOW) != 0 || (flags & SWP_NOMOVE) == 0)
            for (Controls::Button* button :
                 {&_addButton, &_deleteButton, static_cast<Controls::Button*>(&_mute)})
                button->letGoOfPointer();
        return Controls::CustomWnd::windowProc(msg, wParam, lParam);
    }
    case WM_DESTROY:
        // The C++ object can outlive its window, so the drawing objects are freed with the window
        // and not left to the destructor.
        dropBackground();
        _clip.reset();
        return Controls::CustomWnd::windowProc(msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        Controls::CustomWnd::windowProc(msg, wParam, lParam);
        if (_part != nullptr) {
            setFocus();
            select();
        }
        return 0;
    case WM_PARENTNOTIFY:
        // A press on a child goes to that child, and the row learns of it only through this
        // notice. The name and the meter count as the row itself; a press on another child, such
        // as the mute toggle, does not select the part here.
        if (LOWORD(wParam) == WM_LBUTTONDOWN && _part != nullptr) {
            // The coordinates are signed 16-bit values: 0xFFFF has to read as -1, not as 65535.
            const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            const HWND child = ChildWindowFromPoint(hwnd(), p);
            if (child != nullptr && (child == _name.hwnd() || child == _meter.hwnd()))
                select();
        }
        return 0;
    case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        // Transparent text and the hollow brush returned below keep the row's gradient visible
        // behind the labels. If getFont gives no font, the DC keeps the one it has.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, coloursOf(getThemeIndex()).labelText);
        if (const HFONT font = Controls::getFont(1, Controls::scaleInt(s_labelPointTenths)))
            SelectObject(dc, font);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    case WM_PAINT: {
        // Nothing is drawn in this handler: the row's look comes from eraseBackground and from the
        // children.
        Controls::ClientPaintDC dc(this);
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case PartRowCommand::add:
            // The binding decides which command counts, so one that arrives after the row has
            // changed kind does nothing.
            if (_part == nullptr)
                _panel.addPart(*this);
            return 0;
        case PartRowCommand::remove:
            if (_part != nullptr)
                _panel.deletePart(*this);
            return 0;
        default:
            return Controls::CustomWnd::windowProc(msg, wParam, lParam);
        }
    default:
        return Controls::CustomWnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Editor
