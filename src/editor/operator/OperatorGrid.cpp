#include "editor/operator/OperatorGrid.h"

#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"
#include "editor/WindowRects.h"
#include "synth/params/PartParams.h"

#include <algorithm>

namespace Editor {

namespace {

// A child's rectangle in its parent's client coordinates.
RECT rectInParent(ui::Wnd& child)
{
    RECT r{};
    GetWindowRect(child.hwnd(), &r);
    MapWindowPoints(nullptr, GetParent(child.hwnd()), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void placeWindow(ui::Wnd& w, const PixelRect& r, UINT flags)
{
    w.setWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

// The depth the operator windows show for an operator: the algorithm's (none shown: a carrier).
std::uint8_t depthIn(Synth::AlgID a, int op)
{
    return a.algorithm < 0 ? 0 : a.getOperatorDepths()[op];
}

}  // namespace

OperatorGrid::OperatorGrid(EditorCommands* editor) : GroupListenerWnd(0u, nullptr, 0), _pEditor(editor)
{
    _background.owner = this;
    _background.memDc = &_memDc;
    // In operator order: the six windows share the resources the first one builds.
    for (int i = 0; i < s_gridOperatorCount; ++i) {
        _windows[static_cast<std::size_t>(i)] = std::make_unique<OperatorWindow>(i, editor, &_background);
        // A window about to paint a layout the host has since changed takes the new one first.
        _windows[static_cast<std::size_t>(i)]->setBeforePaint([this] { catchUpBeforePaint(); });
    }
}

OperatorGrid::~OperatorGrid()
{
    if (hwnd() != nullptr)
        destroyWindow();
}

SIZE OperatorGrid::getDesignSize()
{
    const PixelSize size = operatorGridDesignSize();
    return {size.width, size.height};
}

void OperatorGrid::setPart(Synth::PartParams* part, bool bGathered)
{
    if (part == _pPart)
        return;
    if (part != nullptr)
        watchParams(part, {&part->algorithm});
    else
        unwatchParams();
    _pPart = part;
    for (int i = 0; i < s_gridOperatorCount; ++i)
        _windows[static_cast<std::size_t>(i)]->setOperator(
            part != nullptr ? part->getOperators()[static_cast<std::size_t>(i)] : nullptr, bGathered);
    if (hwnd() == nullptr || part == nullptr)
        return;
    const Synth::AlgID a = part->algorithm.getAlgorithm();
    if (a.algorithm == _algId.algorithm)
        return;
    _algId = a;
    applyLayout(layOutGrid(_state, _geometry, a.algorithm), false);
    if (placeStep(true))
        oweChange(0);
}

void OperatorGrid::onGatheredChanges(std::uint32_t)
{
    // The host's changes: a new layout moves many windows, each with its dozens of children, so a
    // window a step and the rest at the tick's next rounds, and no single message of the editor
    // runs long under a host's program changes.
    followAlgorithm(true);
}

void OperatorGrid::onGroupParamChange(ParameterBase*, std::uint8_t)
{
    // Made on this thread or sent directly: the caller reads the grid as laid out on return.
    followAlgorithm(false);
}

void OperatorGrid::followAlgorithm(bool bStepped)
{
    // The parameter may belong to a part shown before, or be none (changes gathered from other
    // threads): the current part is read.
    if (hwnd() == nullptr)
        return;
    // Windows that earlier steps placed may have painted since: those still to move now repaint
    // what they leave, as a step would.
    const bool bPartlyPlaced = std::any_of(_unplaced.begin(), _unplaced.end(), [](bool b) { return b; });
    relayout(false);
    if (!bStepped) {
        while (placeStep(bPartlyPlaced)) {
        }
    } else if (placeStep(true)) {
        oweChange(static_cast<std::uint8_t>(ParamChangeContext::Reason::HostAutomation));
    }
    // An amplitude's text follows its operator's role (a level for a carrier, an index for a
    // modulator), read when it is painted: one painted while the algorithm was another than the
    // grid has seen, before or after this one, may show the other role where neither its cell nor
    // its depth changes.
    for (const std::unique_ptr<OperatorWindow>& w : _windows)
        if (ParamCtrlSlider& amplitude = w->amplitudeSlider(); amplitude.hwnd() != nullptr)
            amplitude.invalidateText();
}

void OperatorGrid::onThemeChanged()
{
    makePen();
    for (const std::unique_ptr<OperatorWindow>& w : _windows)
        w->applyTheme(getThemeIndex());
    dropBackground();
}

void OperatorGrid::makePen()
{
    const std::uint32_t argb = argbOf(theme().colour(ThemeField::connectionLineColour));
    if (hwnd() == nullptr || _pPen == nullptr) {
        if (hwnd() != nullptr)
            _pPen = std::make_unique<ui::gdip::Pen>(argb, 5.0f * Controls::getUIScale(hwnd()).x());
        return;
    }
    _pPen->setColour(argb);
}

void OperatorGrid::relayout(bool create)
{
    if (_pPart != nullptr) {
        const Synth::AlgID a = _pPart->algorithm.getAlgorithm();
        if (!create && a.algorithm == _algId.algorithm)
            return;
        _algId = a;
    } else if (!create) {
        return;
    }
    applyLayout(layOutGrid(_state, _geometry, _algId.algorithm), create);
}

void OperatorGrid::applyLayout(const GridLayoutChange& change, bool create)
{
    if (!create) {
        // The windows follow a window a step (placeStep): what each still owes joins what it owed.
        _owed.layoutChanged = _owed.layoutChanged || change.layoutChanged;
        for (int i = 0; i < s_gridOperatorCount; ++i) {
            const auto k = static_cast<std::size_t>(i);
            _owed.moved[k] = _owed.moved[k] || change.moved[k];
            _unplaced[k] = true;
            _reshaped[k] = _reshaped[k] || change.layoutChanged;
        }
        return;
    }
    const std::uint8_t shape[3] = {_state.grid.columns, _state.grid.rows, _state.grid.layout};
    for (int i = 0; i < s_gridOperatorCount; ++i) {
        OperatorWindow& w = *_windows[static_cast<std::size_t>(i)];
        // Hidden: WM_SETREDRAW shows it below without painting.
        w.createEx(WS_EX_NOPARENTNOTIFY, nullptr, "", WS_CHILD,
                   toRect(_state.windowRects[static_cast<std::size_t>(i)]), hwnd(), static_cast<UINT>(i));
        w.applyGridLayout(shape, true);
    }
    _bWindowsCreated = true;
    for (int i = 0; i < s_gridOperatorCount; ++i) {
        OperatorWindow& w = *_windows[static_cast<std::size_t>(i)];
        w.refreshDepth(depthIn(_algId, i));
        w.sendMessage(WM_SETREDRAW, TRUE);
    }
}

bool OperatorGrid::placeStep(bool bPaintsBetween)
{
    if (hwnd() == nullptr)
        return false;
    // Windows that only keep their place and role cost nothing: the step ends after the first one
    // that changed.
    bool bWorked = false;
    bool bPanelWhole = gridPanelRepaint(_owed.layoutChanged) == GridPanelRepaint::whole;
    int i = 0;
    for (; i < s_gridOperatorCount && !bWorked; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!_unplaced[k])
            continue;
        OperatorWindow& w = *_windows[k];
        const bool moved = _owed.moved[k];
        const bool reshaped = _reshaped[k];
        _unplaced[k] = false;
        _owed.moved[k] = false;
        _reshaped[k] = false;
        if (moved) {
            const RECT left = w.hwnd() != nullptr ? rectInParent(w) : RECT{};
            placeWindow(w, _state.windowRects[k], SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
            // A window moved without redrawing leaves its pixels where it was, over a window that
            // moved there in an earlier step and painted already: what lies there now paints again.
            // Steps with no paint between them leave nothing painted to cover.
            if (bPaintsBetween)
                RedrawWindow(hwnd(), &left, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        if (reshaped) {
            const std::uint8_t shape[3] = {_state.grid.columns, _state.grid.rows, _state.grid.layout};
            w.applyGridLayout(shape, false);
        }
        const bool depthChanged = w.refreshDepth(depthIn(_algId, i));
        if (reshaped || moved)
            w.sendMessage(WM_SETREDRAW, TRUE);
        if (gridWindowRepaint(isComposited(), reshaped, moved, depthChanged) == GridRepaint::withErase)
            InvalidateRect(w.hwnd(), nullptr, TRUE);
        // The place a window left, painted over since, shows the panel again.
        bPanelWhole = bPanelWhole || (moved && bPaintsBetween);
        bWorked = moved || reshaped || depthChanged;
    }
    bool bOwing = false;
    for (int rest = i; rest < s_gridOperatorCount; ++rest)
        bOwing = bOwing || _unplaced[static_cast<std::size_t>(rest)];
    // Steps with no paint between them repaint the panel once, after the last window moved; a
    // layout that changed no window repaints nothing.
    _bPanelOwed = _bPanelOwed || bWorked;
    if (_bPanelOwed && (bPaintsBetween || !bOwing)) {
        _bPanelOwed = false;
        if (bPanelWhole)
            InvalidateRect(hwnd(), nullptr, FALSE);
        else
            invalidateGaps();
    }
    if (bOwing)
        return true;
    _owed.layoutChanged = false;
    highlightUnderPointer();
    return false;
}

void OperatorGrid::highlightUnderPointer()
{
    // Windows moved under a pointer that stays still hear nothing of it: the operator the pointer
    // lies over now is the one the diagram highlights (none when it lies over no operator), as in
    // an editor opened on this layout.
    POINT at{};
    if (_pEditor == nullptr)
        return;
    const HWND under = GetCursorPos(&at) ? WindowFromPoint(at) : nullptr;
    for (int i = 0; i < s_gridOperatorCount && under != nullptr; ++i) {
        const HWND w = _windows[static_cast<std::size_t>(i)]->hwnd();
        if (w != nullptr && (under == w || IsChild(w, under))) {
            _pEditor->setHighlightedOperator(static_cast<std::int8_t>(i));
            return;
        }
    }
    _pEditor->setHighlightedOperator(-1);
}

void OperatorGrid::invalidateGaps()
{
    const std::uint8_t layout = _state.grid.layout;
    if (layout >= s_gridLayoutCount)
        return;
    ui::Rgn& region = _backgroundRegion[layout];
    if (!region) {
        if (!region.createRect(getClientRect()))
            return;
        for (const PixelRect& cell : _geometry.layoutRects[layout]) {
            ui::Rgn hole;
            if (hole.createRect(toRect(cell)))
                region.combine(region, hole, RGN_DIFF);
        }
    }
    InvalidateRgn(hwnd(), region, FALSE);
}

void OperatorGrid::layoutParts()
{
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    _geometry = operatorGridGeometry(scale.x(), scale.y());
    _pPen.reset();
    makePen();
    if (!_bWindowsCreated)
        return;
    // A new size places every window at once: what the steps still owed is done first.
    while (placeStep(false)) {
    }
    dropBackground();
    for (ui::Rgn& r : _backgroundRegion)
        r.reset();
    placeGridWindows(_state, _geometry);
    for (int i = 0; i < s_gridOperatorCount; ++i)
        placeWindow(*_windows[static_cast<std::size_t>(i)], _state.windowRects[static_cast<std::size_t>(i)],
                    SWP_NOREDRAW | SWP_NOZORDER);
    // Wine shows the moved windows' old pixels unless they are repainted.
    if (Controls::isWine())
        for (const std::unique_ptr<OperatorWindow>& w : _windows)
            w->invalidate(true);
}

void OperatorGrid::preCreateWindow(CREATESTRUCTA& cs)
{
    GroupListenerWnd::preCreateWindow(cs);
    cs.style |= WS_CLIPCHILDREN;
    cs.dwExStyle |= WS_EX_CONTROLPARENT;
}

bool OperatorGrid::ensureBackground(HDC compatible)
{
    if (_memDc.get() != nullptr)
        return true;
    const RECT client = getClientRect();
    if (client.right <= 0 || client.bottom <= 0 ||
        !_memDc.createCompatibleBitmap(compatible, client.right, client.bottom))
        return false;
    const ColourTheme& t = theme();
    const COLORREF colours[2] = {t.colour(ThemeField::operatorGridTop),
                                 t.colour(ThemeField::panelGradient, 0)};
    gradientFillRect(&_memDc, &client, colours, GRADIENT_FILL_RECT_V);
    return true;
}

void OperatorGrid::dropBackground()
{
    _memDc.reset();
}

void OperatorGrid::paint()
{
    Controls::ClientPaintDC dc(this);
    const RECT& area = dc.paintRect();
    if (IsRectEmpty(&area) || !ensureBackground(dc.get()))
        return;
    dc.bitBlt(area.left, area.top, area.right - area.left, area.bottom - area.top, _memDc.get(), area.left,
              area.top, SRCCOPY);
    if (_pPen == nullptr || _state.grid.layout >= s_gridLayoutCount)
        return;
    ui::gdip::Graphics g(dc.get());
    g.setCompositing(Gdiplus::CompositingModeSourceCopy);
    g.setSmoothing(Gdiplus::SmoothingModeHighQuality);
    const PixelSize size = _geometry.cellSize[_state.grid.layout];
    for (const GridConnection& c : _state.connections) {
        const GridPoint a =
            gridAnchorPoint(_state.windowRects[static_cast<std::size_t>(c.opA)], size, c.anchorA);
        const GridPoint b =
            gridAnchorPoint(_state.windowRects[static_cast<std::size_t>(c.opB)], size, c.anchorB);
        g.drawLine(*_pPen, a.x, a.y, b.x, b.y);
    }
}

LRESULT OperatorGrid::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = GroupListenerWnd::windowProc(msg, wParam, lParam);
        if (result != -1)
            relayout(true);
        return result;
    }
    case WM_DESTROY: {
        const LRESULT result = GroupListenerWnd::windowProc(msg, wParam, lParam);
        dropBackground();
        for (ui::Rgn& r : _backgroundRegion)
            r.reset();
        for (const std::unique_ptr<OperatorWindow>& w : _windows)
            w->destroyWindow();
        _bWindowsCreated = false;
        _owed = {};
        _bPanelOwed = false;
        _unplaced = {};
        _reshaped = {};
        _state = {};
        _algId = {-1, -1};
        return result;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == hwnd() && _pEditor != nullptr)
            _pEditor->setHighlightedOperator(-1);
        return GroupListenerWnd::windowProc(msg, wParam, lParam);
    case WM_PAINT:
        catchUpBeforePaint();
        paint();
        return 0;
    default:
        return GroupListenerWnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Editor
