#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/base/CustomWnd.h"
#include "controls/buttons/IconSelector.h"
#include "controls/colour/ThemeClient.h"
#include "controls/drawing/PanelCache.h"
#include "editor/logic/operator/WaveformCode.h"
#include "platform/ui/GdiObjects.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Synth {
class WaveParam;
}

namespace Editor {

// The operator window's control of "Wave": the waveform's letter and digit as text, its sign as a
// small triangle and a preview of one period, each reacting on its own. The wheel steps the part
// under the pointer (over the preview like an odometer, the sign with Ctrl or the right button
// held); a click on the letter, the digit or the preview opens a drop-down list of families,
// numbers or all 65 shapes drawn as previews; a click on the triangle (or a plain right click on
// it) flips the sign. The previews come from the engine's own waveform function, so a preview is
// the sound; they are rendered once per code and size and shared by the six pickers of an
// operator grid. Colours are the operator's selector colours, carrier or modulator by depth.
//
// The code's split, steps and layout are editor/logic/operator/WaveformCode's. GUI thread only; a change of
// "Wave" on another thread arrives as the template's WM_PARAM_UPDATE.
class WaveformPicker : public ParamCtrlWinT<Controls::CustomWnd>,
                       public Controls::PopupClient,
                       public Controls::IconChoiceModel,
                       public Controls::ThemeClient
{
public:
    static constexpr SIZE s_designSize = {54, 13};
    static constexpr std::uint8_t s_noPart = 255;

    WaveformPicker(int opIndex, Controls::BackgroundProvider* background);
    ~WaveformPicker() override;

    // The operator's depth in the algorithm (0 a carrier); the colours follow at the next paint.
    void setDepth(std::uint8_t depth) { _depth = depth; }
    // The one drop-down list all pickers share, made on first use.
    static Controls::IconPopupList* sharedPopup();

    // ThemeClient: the picker reads its theme when it paints.
    void onThemeChanged() override {}

    // ParamUIListener
    void attach(ParameterBase* p) override;
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase*) override;
    void onUserEdit(ParamChangeContext::Gesture) override {}

    // PopupClient
    ui::Wnd* ownerWindow() override { return this; }
    Controls::ListModel* getModel(std::uint64_t key) override;
    Controls::PopupChoice onItemChosen(std::uint64_t key, int itemRow) override;
    void onPopupClosed() override;

    // IconChoiceModel: the items of the list opened for a part (the key).
    int itemCount(std::uint64_t key) override { return waveformItemCount(static_cast<int>(key)); }
    bool isItemEnabled(std::uint64_t, int) override { return true; }
    HBITMAP item(std::uint64_t key, int index) override;

    const WaveformIndices& indices() const { return _indices; }
    const WaveformPickerLayout& layout() const { return _layout; }
    std::uint8_t hoverPart() const { return _hover; }
    bool isHighlighted() const { return _bHighlight; }
    int fontSize() const { return _fontSize; }
    std::uint8_t depth() const { return _depth; }
    // The selector colours drawn now (face, text, highlight).
    void selectorColours(COLORREF out[3]) const;
    // The preview mask of a code at the current size (rendered when missing).
    HBITMAP preview(std::uint8_t code);

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool onLeftButtonDown(UINT flags, POINT point) override;
    bool onLeftButtonUp(UINT flags, POINT point) override;
    bool onRightButtonDown(UINT flags, POINT point) override;

private:
    using PreviewMap = std::unordered_map<int, ui::Bitmap>;

    void layoutParts() override;
    void readCode();
    void store(const WaveformIndices& indices);
    bool flipSignAt(POINT point);
    void openList(int part);
    void onMouseMove(POINT point);
    void onWheel(int delta, UINT keys, POINT screenPoint);
    void paint();
    std::uint8_t codeOfItem(int part, int item) const;

    static Controls::PanelCache<PreviewMap>& previewCache();

    Controls::BackgroundProvider* _pBackground;
    Synth::WaveParam* _pWave = nullptr;
    Controls::PanelCacheSlot<PreviewMap> _previews;
    Controls::IconChoiceAdapter _listAdapter;
    std::uint8_t _opIndex;
    std::int32_t _fontSize = 75;
    std::uint8_t _hover = s_noPart;
    std::uint8_t _depth = 255;
    WaveformPickerLayout _layout;
    WaveformIndices _indices;
    bool _bRead = false;
    bool _bHighlight = false;
    bool _bSuppressHighlight = false;
    bool _bCursorInsideOnClose = false;
};

}  // namespace Editor
