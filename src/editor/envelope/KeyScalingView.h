#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/base/CustomWnd.h"
#include "controls/colour/ThemeClient.h"
#include "controls/drawing/PanelCache.h"
#include "editor/logic/envelope/KeyScalingGeometry.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"

#include <windows.h>

#include <array>
#include <cstdint>

namespace Synth {
class KeyScalingGroup;
}

namespace Editor {

struct KeyViewBackgrounds;

// One keyboard-scaling group of an envelope (amplitude or rate) as a curve over the keyboard: a
// left handle whose height is "L", a breakpoint handle on the middle line at "Breakpoint", a right
// handle whose height is "R", joined by straight ("Lin") or quadratic ("Exp") sides; a text strip
// beside it shows the selected handle's value. The pointer near a handle selects it; a drag sets
// its value (a tenth as fast with Ctrl or the right button), the wheel steps the selected one by a
// pixel (a note or a display step with Ctrl or the right button), Shift+click on a depth switches
// its side's curve, the middle button randomises and the right button resets the handle (or the
// whole group off the handles or with Alt), Ctrl+Shift+click locks them. A drag tells the host one
// begin per parameter, the values, and one end per parameter on release.
//
// The view takes the UI-listener slot of all five parameters of the group it is bound to. Its
// bevelled background is rendered once per kind, theme and dimming into an image and once per size
// into a bitmap shared by the views of one editor window (the amplitude view of operator 0 starts
// an entry and owns it).
//
// GUI thread only; changes made on other threads arrive as WM_PARAM_UPDATE.
class KeyScalingView : public ParamCtrlWinT<Controls::CustomWnd>, public Controls::ThemeClient
{
public:
    // kind 0 amplitude, 1 rate; layoutMode as keyScalingLayout.
    KeyScalingView(std::uint8_t kind, std::uint8_t operatorIndex, std::uint8_t layoutMode);
    ~KeyScalingView() override;

    void bindGroup(Synth::KeyScalingGroup* pGroup);
    Synth::KeyScalingGroup* group() const { return _pGroup; }
    void setBackground(const Controls::BackgroundSource& source);

    int hoveredItem() const { return _hovered; }
    int selectedItem() const { return _selected; }
    int draggedItem() const { return _dragged; }
    const KeyScalingLayout& layout() const { return _layout; }
    // A handle's position in the view's client coordinates, as the parameters place it now.
    POINT handlePoint(int item);

    // ThemeClient.
    void onThemeChanged() override;

    // ParamUIListener: the view binds and writes its parameters itself.
    void attach(ParameterBase*) override {}
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture) override {}

    // ParamCtrlWinT hooks.
    void toggleLock(bool wholeBlock) override;
    bool onLeftButtonDown(UINT flags, POINT point) override;
    bool onLeftButtonUp(UINT flags, POINT point) override;

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    ParameterBase* depthParam(int item) const;
    ParameterBase* slopeParam(int item) const;
    ParameterBase* itemParam(int item) const;
    void unlinkAll();
    void layoutParts() override;
    void readStaleHandles();
    void markAllStale();
    void writeItem(int item, ParamChangeContext::Gesture gesture);
    void onPointer(UINT flags, KeyPoint point, ParamChangeContext::Gesture gesture);
    void onWheel(WPARAM wParam);
    void randomise(UINT flags);
    void reset(UINT flags);
    void invalidateGraph();
    void invalidateText();
    void dropCaches();
    void dropPicture();
    void paint();
    HBITMAP backgroundBitmap(bool bDimmed, HDC compatible);
    void drawCurve(HDC dc, const std::array<COLORREF, 4>& colours, bool bFaint);
    void drawHandles(HDC dc, const std::array<COLORREF, 4>& colours, std::uint8_t alpha);
    void drawTexts(ui::Dc& dc);

    // What the graph's picture was drawn from: a paint that finds the same (a window moved, a
    // panel composed again) copies the picture instead of drawing it again.
    struct GraphKey
    {
        std::array<KeyPoint, 3> handles{};
        int width = 0;
        int height = 0;
        int selected = 0;
        int hovered = 0;
        unsigned slopesAndLocks = 0;
        bool bDimmed = false;
        bool operator==(const GraphKey&) const = default;
    };
    GraphKey graphKey(int width, int height, bool bDimmed);

    Controls::BackgroundProvider* _pProvider = nullptr;
    Controls::BackgroundSource _backgroundSource;
    const std::uint8_t _kind;
    const std::uint8_t _layoutMode;
    const std::uint8_t _operatorIndex;
    Controls::PanelCacheSlot<KeyViewBackgrounds> _backgrounds;
    Synth::KeyScalingGroup* _pGroup = nullptr;
    KeyScalingLayout _layout;
    int _dragged = s_keyNoItem;
    int _selected = s_keyBreakpoint;
    int _hovered = s_keyNoItem;
    int _staleFrom = 3;
    int _fontSize = 83;
    std::array<KeyPoint, 3> _handles{};
    std::array<bool, 3> _edited{};
    KeyPoint _fineAnchor = s_noAnchor;
    bool _bTracking = false;
    ui::MemDc _memDc;
    ui::Bitmap _memBitmap;
    HGDIOBJ _memOldBitmap = nullptr;
    // Valid while _memDc holds a picture.
    GraphKey _drawnKey;
};

}  // namespace Editor
