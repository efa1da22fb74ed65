// The main window's own drawing and its scale gestures: the background under its lower half (a
// theme gradient, the part list strip, the tinted logo and the corner grip) rendered once into a
// memory context and copied on every erase and to the children through the provider; the label
// colours and fonts; the start-phase icon set; and the three gestures that change the user's
// scale factor of the whole editor. GUI thread only.
#include "editor/main/EditorWindow.h"

#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"
#include "editor/BitmapSet.h"
#include "editor/logic/main/EditorChromeLayout.h"
#include "editor/logic/main/EditorScaleGestures.h"
#include "platform/ui/Gdip.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace Editor {

namespace {

// The start-phase icon sets of the editors of the process, by instance index. Editors of several
// plug-in instances may live on different GUI threads: the table is guarded, and no call leaves
// this file while the lock is held.
struct IconTable
{
    std::mutex mutex;
    std::unordered_map<std::int32_t, std::vector<ui::Bitmap>> sets;
};

IconTable& iconTable()
{
    static IconTable s_table;
    return s_table;
}

PixelRect pixelRect(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

RECT winRect(const PixelRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// A child's rectangle in the editor's client coordinates; empty when it has no window.
RECT childRect(HWND parent, HWND child)
{
    RECT r{};
    if (child == nullptr)
        return r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

PixelPoint pointOf(LPARAM lParam)
{
    return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

void setCursor(int id)
{
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(id)));
}

constexpr int s_arrowCursor = 32512;  // IDC_ARROW
constexpr int s_sizeCursor = 32642;   // IDC_SIZENWSE

constexpr UINT s_ownSizeFlags = SWP_NOSENDCHANGING | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOMOVE;

}  // namespace

// ---- Geometry ----

void EditorWindow::buildBackgroundGeometry()
{
    const HWND self = hwnd();
    if (self == nullptr)
        return;
    const RECT client = getClientRect();
    const Controls::ScalePair uiScale = Controls::getUIScale(self);
    tabRect = operatorTabs.hwnd() != nullptr
                  ? childRect(self, operatorTabs.hwnd())
                  : winRect(scaleDesignRect(pixelRect(specs.front().rect), uiScale));
    const RECT partList = childRect(self, partListPanel.hwnd());
    const BackgroundGeometry g = backgroundGeometry(pixelRect(tabRect), {client.right, client.bottom},
                                                    partList.bottom - partList.top, uiScale);
    upperBackgroundRect = winRect(g.upperBackground);
    backgroundRect = winRect(g.background);
    logoRect = winRect(g.logo);
    backgroundOrigin = {backgroundRect.left, backgroundRect.top};
    labelFontSize = Controls::scaleInt(68);
    titleFontSize = Controls::scaleInt(83);

    // The live indicators paint themselves many times a second: the erase's copy of the
    // background stays off them, through the clip region kept in the window's own context.
    clipRegion.createRect(backgroundRect);
    const ui::Wnd* live[] = {&voiceDisplay,   &midiLed,        &outputMeter,   &sourceLamps[0],
                             &sourceLamps[1], &sourceLamps[2], &sourceLamps[3]};
    for (const ui::Wnd* w : live) {
        const RECT r = childRect(self, w->hwnd());
        if (IsRectEmpty(&r))
            continue;
        ui::Rgn hole;
        if (hole.createRect(r))
            clipRegion.combine(clipRegion.get(), hole.get(), RGN_DIFF);
    }
    if (HDC own = GetDC(self)) {
        SelectClipRgn(own, clipRegion.get());
        ReleaseDC(self, own);
    }
    rebuildStartPhaseIcons();
}

void EditorWindow::rebuildStartPhaseIcons()
{
    const Controls::ScalePair uiScale = Controls::getUIScale(hwnd());
    const PixelSize size = startPhaseIconSize(uiScale);
    std::vector<ui::Bitmap> fresh;
    if (size.width > 0 && size.height > 0) {
        if (!ui::gdip::isRunning())
            startGdiplus();
        ui::ClientDc dc(hwnd());
        buildBitmapSet(fresh, dc.get(), SIZE{size.width, size.height}, true, 0);
    }
    std::vector<ui::Bitmap> old;
    {
        IconTable& table = iconTable();
        std::lock_guard lock(table.mutex);
        old = std::exchange(table.sets[instanceIndex], std::move(fresh));
    }
    // The old bitmaps go when `old` does, after the lock.
}

void EditorWindow::releaseStartPhaseIcons()
{
    std::vector<ui::Bitmap> old;
    IconTable& table = iconTable();
    std::lock_guard lock(table.mutex);
    if (auto it = table.sets.find(instanceIndex); it != table.sets.end()) {
        old = std::move(it->second);
        table.sets.erase(it);
    }
}

int EditorWindow::itemCount(std::uint64_t)
{
    IconTable& table = iconTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.sets.find(instanceIndex);
    return it != table.sets.end() ? static_cast<int>(it->second.size()) : 0;
}

bool EditorWindow::isItemEnabled(std::uint64_t, int)
{
    return true;
}

HBITMAP EditorWindow::item(std::uint64_t, int index)
{
    IconTable& table = iconTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.sets.find(instanceIndex);
    if (it == table.sets.end() || index < 0 || index >= static_cast<int>(it->second.size()))
        return nullptr;
    return it->second[static_cast<std::size_t>(index)].get();
}

// ---- Background ----

void EditorWindow::releaseBackground()
{
    backgroundDC.reset();
    logoLayer.release();
}

bool EditorWindow::ensureBackground(HDC compatibleWith)
{
    if (backgroundDC.get() != nullptr)
        return true;
    const int w = backgroundRect.right - backgroundRect.left;
    const int h = backgroundRect.bottom - backgroundRect.top;
    if (w <= 0 || h <= 0 || !backgroundDC.createCompatibleBitmap(compatibleWith, w, h)) {
        releaseBackground();
        return false;
    }
    const ColourTheme& theme = currentTheme();

    const RECT upper{0, 0, w, upperBackgroundRect.bottom - upperBackgroundRect.top};
    const COLORREF gradient[2] = {theme.colour(ThemeField::panelGradient, 0),
                                  theme.colour(ThemeField::panelGradient, 1)};
    gradientFillRect(&backgroundDC, &upper, gradient, GRADIENT_FILL_RECT_V);
    backgroundDC.fillSolidRect(RECT{0, upper.bottom, w, h}, theme.colour(ThemeField::partStripColour));

    const COLORREF tint[2] = {theme.colour(ThemeField::logoTint, 0), theme.colour(ThemeField::logoTint, 1)};
    // A missing logo leaves the layer empty; the rest of the background is drawn all the same.
    if (logoLayer.build(SIZE{logoRect.right - logoRect.left, logoRect.bottom - logoRect.top}, tint))
        logoLayer.blendTo(&backgroundDC, logoRect.left, logoRect.top - backgroundRect.top);

    const GripLine grip =
        gripLine({w, backgroundRect.bottom}, backgroundRect.top, Controls::getScaleFactor());
    if (!ui::gdip::isRunning())
        startGdiplus();
    ui::gdip::Graphics g(backgroundDC.get());
    if (g) {
        g.setCompositingQuality(Gdiplus::CompositingQualityHighQuality);
        g.setInterpolation(Gdiplus::InterpolationModeDefault);
        g.setSmoothing(Gdiplus::SmoothingModeAntiAlias);
        const ui::gdip::Pen pen(argbOf(theme.colour(ThemeField::gripColour)), 1.6f);
        g.drawLine(pen, grip.x0, grip.y0, grip.x1, grip.y1);
    }
    return true;
}

void EditorWindow::eraseBackground(ui::Dc* dc)
{
    if (!ensureBackground(dc->get()))
        return;
    RECT box{};
    dc->getClipBox(box);
    if (!IntersectRect(&box, &box, &backgroundRect))
        return;
    dc->bitBlt(box.left, box.top, box.right - box.left, box.bottom - box.top, backgroundDC.get(), box.left,
               box.top - backgroundRect.top, SRCCOPY);
}

// ---- Relayout and the scale gestures ----

void EditorWindow::relayout(int cx, int cy)
{
    CustomWnd::windowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
    // A size change made by the host or the system moves nothing.
    if (!bOwnResize)
        return;
    releaseBackground();
    clipRegion.reset();
    if (patchManager.hwnd() != nullptr)
        patchManager.destroyWindow();
    moveControls(specs, Controls::getUIScale(hwnd()));
    buildBackgroundGeometry();
}

void EditorWindow::resizeTo(const PixelSize& size)
{
    bOwnResize = true;
    setWindowPos(nullptr, 0, 0, size.width, size.height, s_ownSizeFlags);
    bOwnResize = false;
    invalidate(true);
}

bool EditorWindow::onMouse(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const RECT client = getClientRect();
    const PixelSize clientSize{client.right, client.bottom};
    switch (msg) {
    case WM_MOUSEWHEEL: {
        const UINT keys = GET_KEYSTATE_WPARAM(wParam);
        if ((keys & MK_CONTROL) != 0 && (keys & MK_SHIFT) != 0) {
            const bool bDownIsPositive = Controls::isWheelDownPositive(Controls::WheelTarget::ValueControls);
            if (const auto size =
                    wheelZoom(GET_WHEEL_DELTA_WPARAM(wParam), bDownIsPositive, Controls::getDpiScale(hwnd())))
                resizeTo(*size);
        }
        // Every wheel turn stops here, with or without the keys: none goes on to the host.
        return true;
    }
    case WM_LBUTTONDOWN: {
        const PixelPoint p = pointOf(lParam);
        if (!isInGripZone(p, clientSize))
            return false;
        bCornerDrag = true;
        const PixelPoint offset = cornerDragOffset(p, clientSize);
        dragOffset = {offset.x, offset.y};
        setCursor(s_sizeCursor);
        SetCapture(hwnd());
        return true;
    }
    case WM_MOUSEMOVE: {
        const PixelPoint p = pointOf(lParam);
        if (!bCornerDrag) {
            setCursor(isInGripZone(p, clientSize) ? s_sizeCursor : s_arrowCursor);
            return true;
        }
        setCursor(s_sizeCursor);
        if (const auto size =
                cornerDragMove(p, {dragOffset.x, dragOffset.y}, clientSize, Controls::getDpiScale(hwnd())))
            resizeTo(*size);
        return true;
    }
    case WM_LBUTTONUP:
        if (!bCornerDrag)
            return false;
        bCornerDrag = false;
        setCursor(s_arrowCursor);
        ReleaseCapture();
        return true;
    case WM_CAPTURECHANGED:
        bCornerDrag = false;
        return false;
    case WM_LBUTTONDBLCLK:
        if (const auto size = logoDoubleClick(pointOf(lParam), pixelRect(logoRect), clientSize,
                                              Controls::getDpiScale(hwnd())))
            resizeTo(*size);
        return true;
    default:
        return false;
    }
}

// ---- Labels ----

COLORREF EditorWindow::labelColour(HWND label) const
{
    const ColourTheme& theme = currentTheme();
    const RECT r = childRect(hwnd(), label);
    return labelColourAt(theme.colour(ThemeField::labelGradient, 0),
                         theme.colour(ThemeField::labelGradient, 1), r.bottom, getClientRect().bottom);
}

HBRUSH EditorWindow::onCtlColor(HDC dc, HWND child)
{
    SetTextColor(dc, labelColour(child));
    SetBkMode(dc, TRANSPARENT);
    const bool bTitle = GetDlgCtrlID(child) == s_titleLabelId;
    if (const HFONT font = Controls::getFont(0, bTitle ? titleFontSize : labelFontSize))
        SelectObject(dc, font);
    // The label shows the background painted under it.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

HBRUSH EditorWindow::onCtlColorMsgBox(HDC dc)
{
    SetDCBrushColor(dc, currentTheme().colour(ThemeField::dialogField));
    return static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
}

}  // namespace Editor
