#pragma once

#include "ParameterControls/ParamCtrlRangeBar.h"
#include "ParameterControls/ParamCtrlTextSel.h"
#include "controls/base/CustomWnd.h"
#include "controls/buttons/Button.h"
#include "controls/colour/ThemeClient.h"
#include "controls/meters/PeakMeter.h"
#include "editor/ControlSpec.h"
#include "editor/PatchSelector.h"
#include "editor/logic/partlist/PartRowLayout.h"
#include "editor/partlist/PartRowControls.h"
#include "platform/ui/GdiObjects.h"
#include "synth/MeterSink.h"

#include <cstdint>
#include <vector>

namespace Synth {
class PartParams;
}

namespace Editor {

class PartListPanel;

// Sent by the part list to a row whose binding changed (wParam and lParam 0): the row rebuilds its
// look from its binding (rebuild). Answers 1.
constexpr UINT WM_PART_ROW_UPDATE = WM_APP + 5;

// One cell of the part list: the controls of one part of the current patch (name, key range,
// channel, voices, pan, mute, level and an output meter, a delete button on every part but the
// first), or, bound to no part, the placeholder with only the button that adds a part. A click on
// the row, its name or its meter makes its part the current one, whose row is drawn with its own
// gradient.
//
// The panel owns four rows for its whole life and tells each, on the GUI thread, which row it
// shows and which part it is bound to (setIndex). Everything runs on the GUI thread except feed,
// which the part's render calls on the audio thread: it only reads the meter's window handle and
// adds into the meter's accumulators.
class PartRow : public Controls::CustomWnd, public Synth::MeterSink, public Controls::ThemeClient
{
public:
    PartRow(PartListPanel& panel, std::int32_t themeIndex);
    ~PartRow() override;

    // Binds the row as row `index` of part (null: the placeholder); the window follows with
    // rebuild.
    void setIndex(int index, Synth::PartParams* part);
    // Unbinds every control from its part.
    void unbind();
    // The window takes its look from the binding alone: a bound row shows every control of its
    // part (the delete button from the second row on), the placeholder only its add button.
    // Controls made once are kept hidden for the next binding, so rows are reused, not made again.
    void rebuild();
    // The window shows nothing (its slot is unused): unbound and hidden, kept for reuse.
    void conceal();
    // Whether the window shows row `index` bound to part, as the last rebuild made it.
    bool looksLike(int index, const Synth::PartParams* part) const;
    bool isShown() const;

    int index() const { return _index; }
    Synth::PartParams* part() const { return _part; }
    bool isPlaceholder() const { return _part == nullptr; }

    // Synth::MeterSink (audio thread).
    void feed(int frames, const float* const* pChannels) override;
    void refreshMeter();

    void onThemeChanged() override;

    // For the tests: the controls.
    Controls::Button& addButton() { return _addButton; }
    Controls::Button& deleteButton() { return _deleteButton; }
    PartRowToggle& muteToggle() { return _mute; }
    PartRowSlider& panSlider() { return _pan; }
    PartRowSlider& levelSlider() { return _level; }
    Controls::PeakMeter& meter() { return _meter; }
    PatchSelector& nameSelector() { return _name; }

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void eraseBackground(ui::Dc* dc) override;
    // On every size change: the children move to their scaled places, the background is redrawn.
    void layoutParts() override;

private:
    void buildSpecs();
    ui::Wnd* targetOf(PartRowControl control);
    // Makes the windows of the controls the binding shows that have none yet.
    void rebuildControls();
    void setShown(ui::Wnd& control, bool bShown);
    void bindControls();
    void relabel();
    void applyColours();
    void updateClipRegion();
    void dropBackground();
    void select();

    PartListPanel& _panel;
    Synth::PartParams* _part = nullptr;
    int _index = 0;
    Controls::BitmapBackgroundProvider _background;
    Controls::Button _addButton{Controls::Button::push, 0, true};
    Controls::Button _deleteButton{Controls::Button::push, 0, true};
    PatchSelector _name;
    ParamCtrlRangeBar _keyRange;
    ParamCtrlTextSel _channel;
    ParamCtrlTextSel _voices;
    PartRowSlider _pan;
    PartRowToggle _mute;
    PartRowSlider _level;
    Controls::PeakMeter _meter{0, 0, false, 1};
    Controls::Label _number;
    Controls::Label _channelLabel;
    Controls::Label _voicesLabel;
    ui::Rgn _clip;
    RECT _meterRect{};
    ui::MemDc _cache;
    ui::Bitmap _cacheBitmap;
    HGDIOBJ _cacheOldBitmap = nullptr;
    std::vector<RowControlSpec> _specs;
    bool _bWasCurrent = false;
    // What the window shows since the last rebuild: its row (-1: none) and whether bound.
    int _lookIndex = -1;
    const Synth::PartParams* _lookPart = nullptr;
};

}  // namespace Editor
