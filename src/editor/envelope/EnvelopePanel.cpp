/*
 * Builds the panel around one envelope graph and keeps its controls bound to one parameter group.
 * The constructor pairs a design table with member controls, WM_CREATE turns those pairs into
 * child windows, and setEnvelope hands the group's parameters to the children, before or after the
 * windows exist. The graph reports back through refreshInfo, which merely invalidates the info
 * box; the texts are worked out at paint time from the graph's selected stage. Background painting
 * goes through a cached bitmap that a resize or a theme change drops, while WM_PAINT draws just
 * the info box. Mouse presses on the panel itself act on the whole group: lock, drag, reset or
 * randomise.
 */
#include "editor/envelope/EnvelopePanel.h"

#include "ParameterControls/ParamMessages.h"
#include "ParameterControls/RandomGenerator.h"
#include "Parameters/RandomSource.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/PixelCanvas.h"
#include "controls/drawing/Scaling.h"
#include "editor/WindowRects.h"
#include "editor/logic/envelope/EnvelopeGeometry.h"
#include "editor/logic/envelope/EnvelopePanelLayout.h"
#include "editor/logic/envelope/EnvelopeSlope.h"
#include "platform/ui/Env.h"
#include "synth/params/groups/EnvelopeGroup.h"
#include "synth/params/values/OperatorLevelParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Editor {

namespace {

using ContextScope = ParamChangeContext::Scope;
using Reason = ParamChangeContext::Reason;

// Linear mix per channel: t = 0 gives a, t = 1 gives b, and 100 against 200 at 0.75 gives 175.
// Keep t within 0 to 1, as the cast to BYTE wraps a result outside 0 to 255.
COLORREF blend(COLORREF a, COLORREF b, float t)
{
    auto channel = [t](int x, int y) { return static_cast<BYTE>(std::lround(x + (y - x) * t)); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

}  // namespace

// One set of slope masks, shared between panels through the cache. The size tells which pixel size
// the bitmaps were made for; it starts at zero, so the first request finds no match and draws
// them.
struct SlopeIcons
{
    static constexpr int s_count = 9;
    std::array<ui::Bitmap, s_count> bitmaps;
    SIZE size{};
};

namespace {

// The function-local static is built at the first call, so the cache doesn't depend on the
// initialisation order of other globals.
Controls::PanelCache<SlopeIcons>& iconCache()
{
    static Controls::PanelCache<SlopeIcons> s_cache;
    return s_cache;
}

// The operator index matters to the operator graph alone; the mod envelope's graph takes just the
// owner.
std::unique_ptr<EnvelopeGraphView> makeGraph(bool bModEnv, std::uint8_t operatorIndex,
                                             EnvelopeGraphOwner* pOwner)
{
    if (bModEnv)
        return std::make_unique<ModEnvGraphView>(pOwner);
    return std::make_unique<OperatorEnvGraphView>(operatorIndex, pOwner);
}

}  // namespace

// The key views get operatorIndex as it comes, which for the mod envelope is s_modEnvIndex, while
// the graph gets 0 in that case. Operator 0's panel takes the primary role in the icon cache; the
// other operators and the mod envelope are secondary.
EnvelopePanel::EnvelopePanel(bool bModEnv, std::uint8_t operatorIndex)
    : Controls::CustomWnd(0u, nullptr, 0), _bModEnv(bModEnv), _ampKeyView(0, operatorIndex, 1),
      _rateKeyView(1, operatorIndex, 4), _levelLamp(&_background, false, true),
      _icons(iconCache(), !bModEnv && operatorIndex == 0
                              ? Controls::PanelCacheSlot<SlopeIcons>::Role::primary
                              : Controls::PanelCacheSlot<SlopeIcons>::Role::secondary),
      _pGraph(makeGraph(bModEnv, bModEnv ? 0 : operatorIndex, this))
{
    // The provider holds the address of _memDc, not of a bitmap, so the labels' link to it stays
    // valid when dropBackground empties it and a later erase fills it again.
    _background.owner = this;
    _background.memDc = &_memDc;
    for (Controls::Label& l : _stageLabels)
        l.pProvider = &_background;
    for (Controls::Label& l : _labels)
        l.pProvider = &_background;
    for (Controls::Label& l : _boldLabels)
        l.pProvider = &_background;
    // The mod envelope takes no drops, so its pointer stays null and WM_DESTROY has to test it.
    // This target takes the envelope with its scaling, whereas the operator graph registers one of
    // its own for the envelope alone.
    if (!bModEnv)
        _pDropTarget = std::make_unique<EnvelopeDropTarget>(EnvelopeDropKind::EnvelopeAndScaling, this);
    // Comes last because the specs store the addresses of the child controls, the graph's among
    // them, so the graph must exist by now.
    buildSpecs();
}

EnvelopePanel::~EnvelopePanel()
{
    // Unbinding comes first, while the children and the group can still be reached. The window
    // then goes in this body rather than in a base destructor, so that WM_DESTROY still arrives at
    // this class's windowProc and the drop target is revoked.
    setEnvelope(nullptr);
    if (hwnd() != nullptr)
        destroyWindow();
}

OperatorEnvPanel::OperatorEnvPanel(std::uint8_t operatorIndex) : EnvelopePanel(false, operatorIndex) {}

void OperatorEnvPanel::push(const float* pLevels, int count)
{
    // The lamp takes blocks of its own processor level's size; a wider step is split into them.
    Controls::LevelLamp& lamp = getLevelLamp();
    // A lane count of zero would keep the loop below from ever advancing, hence the early return.
    const int lanes = lamp.lanes();
    if (lanes <= 0)
        return;
    // Whole blocks are passed on and a shorter rest is left out: with 4 lanes and a count of 10,
    // the blocks start at 0 and 4, and the last two values are not used.
    for (int i = 0; i + lanes <= count; i += lanes)
        lamp.accumulate(pLevels + i);
}

ModEnvPanel::ModEnvPanel() : EnvelopePanel(true, Synth::EnvelopeGroup::s_modEnvIndex) {}

// Turns the design table into specs that point at member controls. Plain and bold labels are
// numbered by their order in the table, the other arrays by the entry's own index. Reordering the
// bold entries therefore swaps their colours, since labelColours tells _boldLabels[0] from
// _boldLabels[1].
void EnvelopePanel::buildSpecs()
{
    int plain = 0;
    int bold = 0;
    for (const EnvPanelChild& c : s_envPanelChildren) {
        // Stays null when this panel has no control for the entry, and such an entry is skipped
        // after the switch.
        ui::Wnd* target = nullptr;
        const char* windowClass = nullptr;
        DWORD style = WS_CHILD | WS_VISIBLE;
        // SS_CENTERIMAGE adds vertical centring to the horizontal one; CentredAcross leaves the
        // text at the top of its rectangle.
        if (c.style == EnvLabelStyle::Centred)
            style |= SS_CENTER | SS_CENTERIMAGE;
        else if (c.style == EnvLabelStyle::CentredAcross)
            style |= SS_CENTER;
        switch (c.part) {
        case EnvPanelPart::SlopeSelector:
            target = &_slopeSelectors[c.index];
            break;
        case EnvPanelPart::StageLabel:
            target = &_stageLabels[c.index];
            windowClass = "STATIC";
            break;
        case EnvPanelPart::Label:
            // The counter has no bound of its own: the table must not hold more Label entries than
            // _labels has places, and the same goes for the bold ones.
            target = &_labels[static_cast<std::size_t>(plain++)];
            windowClass = "STATIC";
            break;
        case EnvPanelPart::BoldLabel:
            target = &_boldLabels[static_cast<std::size_t>(bold++)];
            windowClass = "STATIC";
            break;
        case EnvPanelPart::ModeSlider:
            target = &_modeSlider;
            break;
        case EnvPanelPart::VelRateSlider:
            target = &_velRateSliders[c.index];
            break;
        case EnvPanelPart::RateModSource:
            target = &_rateModSourceSel;
            break;
        case EnvPanelPart::RateModSlider:
            target = &_rateModSliders[c.index];
            break;
        case EnvPanelPart::VelAmpSlider:
            target = &_velAmpSlider;
            break;
        case EnvPanelPart::LevelLamp:
            // Without this assignment the mod envelope's panel gets no lamp window, although the
            // member exists there too.
            if (!_bModEnv)
                target = &_levelLamp;
            break;
        case EnvPanelPart::Graph:
            target = _pGraph.get();
            break;
        case EnvPanelPart::AmpKeyView:
            target = &_ampKeyView;
            break;
        case EnvPanelPart::RateKeyView:
            target = &_rateKeyView;
            break;
        }
        if (target == nullptr)
            continue;
        // The rectangle stays in design units. Creation and each later resize scale it afresh from
        // here, so rounding doesn't add up over repeated resizes.
        _specs.push_back(ControlSpec{c.id, RECT{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}, style,
                                     c.text, windowClass, target});
    }
}

// With a window, answers the scale stored at creation or at the last resize, so drawing agrees
// with the layout in place; before that, the general scale. Axis 0 is horizontal, 1 vertical.
float EnvelopePanel::uiScale(int axis) const
{
    return hwnd() != nullptr ? _layoutScale.v[axis] : Controls::getUIScale(nullptr).v[axis];
}

// --- binding ---------------------------------------------------------------------------------

void EnvelopePanel::bindWatched(bool bBind)
{
    // The graph watches the time mode and the slopes and refreshes this panel's info line; the
    // panel adds only the operator's level, which the release's time text depends on.
    if (_pEnvelope == nullptr || _bModEnv || _pAmplitude == nullptr)
        return;
    // Adding and removing must see the same pair of _pEnvelope and _pAmplitude. That is why
    // setEnvelope calls this with false before it changes them and with true afterwards.
    auto* pAmplitude = const_cast<ParameterBase*>(_pAmplitude);
    if (bBind)
        _pEnvelope->addParamListener(pAmplitude, this);
    else
        _pEnvelope->removeParamListener(pAmplitude, this);
}

// Moves the panel and its children from one group to another, or to none with null. Giving the
// group already bound returns at once, without refreshing anything.
void EnvelopePanel::setEnvelope(Synth::EnvelopeGroup* pEnvelope)
{
    if (pEnvelope == _pEnvelope)
        return;
    // Must run while the old pointers are still in place, or the panel would stay registered as a
    // listener of the old group.
    bindWatched(false);
    _pEnvelope = pEnvelope;
    // Null for the mod envelope as well, which has no operator level to watch; bindWatched then
    // does nothing.
    _pAmplitude = pEnvelope != nullptr && !_bModEnv ? pEnvelope->getTimeScaleParam() : nullptr;
    _pGraph->setEnvelope(pEnvelope);
    _modeSlider.attach(pEnvelope != nullptr ? &pEnvelope->timeMode : nullptr);
    // Starts out all null, so that unbinding detaches the four selectors through the same loop.
    // The order attack, decay 1, decay 2, release has to match that of the selectors.
    ParameterBase* slopes[4] = {};
    if (pEnvelope != nullptr) {
        slopes[0] = &pEnvelope->attackSlope;
        slopes[1] = &pEnvelope->decay1Slope;
        slopes[2] = &pEnvelope->decay2Slope;
        slopes[3] = &pEnvelope->releaseSlope;
    }
    for (std::size_t i = 0; i < 4; ++i)
        _slopeSelectors[i].attach(slopes[i]);
    _velAmpSlider.attach(pEnvelope != nullptr ? &pEnvelope->velAmpScale : nullptr);
    _velRateSliders[0].attach(pEnvelope != nullptr ? &pEnvelope->velOnRateScale : nullptr);
    _velRateSliders[1].attach(pEnvelope != nullptr ? &pEnvelope->velOffRateScale : nullptr);
    _rateModSourceSel.attach(pEnvelope != nullptr ? &pEnvelope->rateModSrc : nullptr);
    _rateModSliders[0].attach(pEnvelope != nullptr ? &pEnvelope->rateModAmtAttacks : nullptr);
    _rateModSliders[1].attach(pEnvelope != nullptr ? &pEnvelope->rateModAmtDecays : nullptr);
    _ampKeyView.bindGroup(pEnvelope != nullptr ? &pEnvelope->getKeyAmpScale() : nullptr);
    _rateKeyView.bindGroup(pEnvelope != nullptr ? &pEnvelope->getKeyRateScale() : nullptr);
    bindWatched(true);
    if (hwnd() != nullptr) {
        // Controls created before the binding show the values now.
        const UpdateContext init{UpdateContext::Type::Init, true};
        // The graph and the key views are not in this list: they took their groups through
        // setEnvelope and bindGroup above. After unbinding, getParam is null and the control is
        // passed over.
        for (ParamUIListener* l : std::initializer_list<ParamUIListener*>{
                 &_modeSlider, &_slopeSelectors[0], &_slopeSelectors[1], &_slopeSelectors[2],
                 &_slopeSelectors[3], &_velAmpSlider, &_velRateSliders[0], &_velRateSliders[1],
                 &_rateModSourceSel, &_rateModSliders[0], &_rateModSliders[1]})
            if (l->getParam() != nullptr)
                l->update(init);
        refreshInfo();
    }
}

// Dims the panel with its children, or brings them back. It may run before the windows exist,
// hence the handle tests.
void EnvelopePanel::setInactive(bool bInactive)
{
    // Has to precede recolour, which reads isDimmed to choose between the plain and the darkened
    // colours.
    setDimmed(bInactive);
    _pGraph->setInactive(bInactive);
    for (KeyScalingView* v : {&_ampKeyView, &_rateKeyView}) {
        v->setDimmed(bInactive);
        if (v->hwnd() != nullptr)
            v->invalidate(false);
    }
    for (ParamCtrlIconSel& s : _slopeSelectors)
        s.setDimmed(bInactive);
    _rateModSourceSel.setDimmed(bInactive);
    for (ParamCtrlSlider* s : {&_modeSlider, &_velAmpSlider, &_velRateSliders[0], &_velRateSliders[1],
                               &_rateModSliders[0], &_rateModSliders[1]})
        s->setDimmed(bInactive);
    recolour();
    if (hwnd() != nullptr)
        InvalidateRect(hwnd(), nullptr, TRUE);
}

// A depth other than 0 counts as a modulator, so depths 1 and 3 look alike. The mod envelope keeps
// its own colour set whatever the depth, except for the rate source selector, whose colours follow
// the depth there too.
void EnvelopePanel::setDepth(std::uint8_t depth)
{
    _depth = depth;
    recolour();
    _pGraph->setColourState(depth != 0 ? 1 : 0);
}

// Drops the picture without asking for a repaint; the next eraseBackground finds no bitmap and
// draws it anew.
void EnvelopePanel::dropBackground()
{
    _memDc.reset();
}

// Takes a drop on the panel outside the graph. Indices outside 0 to 5 and a panel without a group
// are ignored. Shift is read here, at the moment of the drop, and travels in the context.
void EnvelopePanel::copyFromOperator(int operatorIndex)
{
    if (_pEnvelope == nullptr || operatorIndex < 0 || operatorIndex >= 6)
        return;
    const ParamChangeContext context = ParamChangeContext::editorAction(
        Reason::EnvelopeGraphEdit, ContextScope::EnvelopePoints, ui::env::keyDown(VK_SHIFT));
    _pEnvelope->copyFrom(operatorIndex, &context);
    refreshInfo();
}

// Nothing is computed here, so several calls before the next paint cost one redraw. No erase is
// asked for, because paintInfo fills the box itself.
void EnvelopePanel::refreshInfo()
{
    if (hwnd() != nullptr)
        InvalidateRect(hwnd(), &_infoBox, FALSE);
}

void EnvelopePanel::onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext)
{
    // May be reached from a thread other than the window's. The context is read without a test, so
    // callers must pass one.
    const HWND h = hwnd();
    if (h == nullptr)
        return;
    // The posted path carries a bit for the reason and drops the parameter. That is enough, since
    // onGroupParamChange ignores its first argument and looks at the reason alone.
    const auto reason = static_cast<unsigned>(pContext->reason);
    // The host's changes gather for the tick even on this thread: a host automating on the GUI
    // thread must not re-lay the panel at every change.
    if (!pContext->bAsync && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId())
        onGroupParamChange(reinterpret_cast<WPARAM>(pParam), static_cast<LPARAM>(reason));
    else
        _pendingChanges.post(h, PendingBits::bitOf(reason));
}

void EnvelopePanel::onGroupParamChange(WPARAM, LPARAM detail)
{
    // Only the release's time text depends on the operator's level.
    if (hwnd() != nullptr && detail != static_cast<LPARAM>(Reason::Load) &&
        _pGraph->getSelectedStage() == s_releaseStage)
        refreshInfo();
}

// --- texts -----------------------------------------------------------------------------------

EnvelopeInfoTexts EnvelopePanel::getInfoTexts() const
{
    // Without a group both texts stay empty, and the info box is painted as a bare frame and fill.
    if (_pEnvelope == nullptr)
        return {};
    const int stage = _pGraph->getSelectedStage();
    EnvelopeInfoInput in;
    in.pointerOverBar = _pGraph->isBarHovered();
    in.pointerInGraph = _pGraph->isPointerInside();
    in.looping = _pEnvelope->looping.getInt() != 0;
    const auto& params = _pEnvelope->getParams();
    // A negative position marks a stage without a time of its own; its two time texts then stay
    // empty rather than showing another stage's.
    const int timePosition = s_stageTimePosition[static_cast<std::size_t>(stage)];
    if (timePosition >= 0) {
        in.stageTime = params[static_cast<std::size_t>(timePosition)]->getValueText(0);
        in.stageTimeLoop = params[static_cast<std::size_t>(timePosition)]->getValueText(2);
    }
    in.loopTime = _pEnvelope->getLoopTimeText();
    // Stages 2, 3 and 4 read the level they end on; whichever other stage is selected reads the
    // release level.
    const Synth::EnvelopeLevelParam& level = stage == 2   ? _pEnvelope->attackLevel
                                             : stage == 3 ? _pEnvelope->decay1Level
                                             : stage == 4 ? _pEnvelope->sustainLevel
                                                          : _pEnvelope->releaseLevel;
    // The mod envelope's levels are bipolar and are shown by their size alone: -0.4 and 0.4 give
    // the same text.
    in.level = _bModEnv ? std::fabs(level.getValue()) : level.getValue();
    return envelopeInfoTexts(in);
}

// --- icons -----------------------------------------------------------------------------------

int EnvelopePanel::itemCount(std::uint64_t)
{
    return SlopeIcons::s_count;
}

// An index outside the set gives null. The bitmap stays in the shared set, so a caller must not
// delete the handle, nor keep it over a change of scale, when icons() makes the bitmaps again.
HBITMAP EnvelopePanel::item(std::uint64_t, int index)
{
    if (index < 0 || index >= SlopeIcons::s_count)
        return nullptr;
    return icons().bitmaps[static_cast<std::size_t>(index)].get();
}

SlopeIcons& EnvelopePanel::icons()
{
    // The curve types rising from the bottom left to the top right, as masks the selectors tint;
    // made again when the scale gives them another size.
    SlopeIcons& shared = _icons.entry();
    // At scale 1 the inset is 1 and the icon 21 - 2 = 19 by 13 - 2 = 11 pixels. At 1.5 the inset
    // rounds to 2, and 31.5 and 19.5 round to 32 and 20, giving 28 by 16. The lower bound of 2
    // keeps tiny scales from asking for an empty or negative canvas.
    const float sx = uiScale(0);
    const float sy = uiScale(1);
    const int inset = std::max(1, Controls::roundHalfAway(sx));
    const int w = std::max(2, Controls::roundHalfAway(21.0f * sx) - 2 * inset);
    const int h = std::max(2, Controls::roundHalfAway(13.0f * sy) - 2 * inset);
    // Panels at the same scale share one drawing. A panel that needs another size redraws the set
    // for all who share it.
    if (shared.size.cx == w && shared.size.cy == h && shared.bitmaps[0].get() != nullptr)
        return shared;
    shared.size = {w, h};
    for (int type = 0; type < SlopeIcons::s_count; ++type) {
        PixelCanvas canvas(w, h, 0);
        // The vertical ends are given in reverse, h - 1 first and 1 last, so that growing values
        // of the shape go up the icon instead of down.
        const FloatRect area{1.0f, static_cast<float>(h - 1), static_cast<float>(w - 1), 1.0f};
        // Evaluates four positions at a time. Mode 0 yields zeros, the other modes the slope
        // itself, limited to -1 to 1 so that a curve type that overshoots stays within the icon.
        const ShapeFunction shape = [type](int mode, const Float4& x) {
            Float4 out{};
            if (mode == 0)
                return out;
            for (int k = 0; k < 4; ++k)
                out.v[k] = std::clamp(envelopeSlopeShape(type, false, x.v[k]), -1.0f, 1.0f);
            return out;
        };
        canvas.renderShaded(area, shape, 0xFFFFFFFFu);
        void* bits = nullptr;
        ui::Bitmap& icon = shared.bitmaps[static_cast<std::size_t>(type)];
        // The copy takes the rows as unpadded, 4 bytes to a pixel: 19 by 11 makes 836 bytes. If a
        // bitmap can't be created, its copy is skipped and the loop goes on with the next type.
        if (icon.create32(w, h, &bits) && bits != nullptr)
            std::memcpy(bits, canvas.pixels, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    }
    return shared;
}

// --- colours ---------------------------------------------------------------------------------

void EnvelopePanel::recolour()
{
    const ColourTheme& t = theme();
    // Row of the theme's envelope colours: 2 for the mod envelope, 1 for a modulator, 0 for a
    // carrier. The source selector's colours have just the last two rows, hence the separate
    // carMod.
    const int state = _bModEnv ? 2 : (_depth != 0 ? 1 : 0);
    const int carMod = _depth != 0 ? 1 : 0;
    const bool bDim = isDimmed();
    // Darkens a colour by 0.15 while the panel is dimmed. The state is read once per call, so a
    // change of it needs another recolour.
    auto dim = [bDim](COLORREF c) { return bDim ? adjustColourBrightness(c, -0.15f) : c; };
    const COLORREF face = t.colour(ThemeField::envSliderColours, state, 0);
    const COLORREF icon = t.colour(ThemeField::envSliderColours, state, 2);
    for (ParamCtrlIconSel& s : _slopeSelectors) {
        s.setColours(Controls::ChoiceSelector::keepColour, dim(face), dim(icon),
                     t.colour(ThemeField::envSliderColours, state, 3));
        s.setLockColour(t.colour(ThemeField::lockColour));
    }
    const COLORREF source = t.colour(ThemeField::modSrcSelectorColours, carMod, 0);
    // The fourth argument lies three quarters of the way from the selector's first theme colour to
    // its second.
    _rateModSourceSel.setColours(Controls::ChoiceSelector::keepColour, dim(face), dim(source),
                                 blend(source, t.colour(ThemeField::modSrcSelectorColours, carMod, 1), 0.75f),
                                 t.colour(ThemeField::modSrcSelectorColours, carMod, 2),
                                 t.colour(ThemeField::modSrcSelectorColours, carMod, 3));
    _rateModSourceSel.setLockColour(t.colour(ThemeField::lockColour));
    // The values stand beside their sliders on the dark panel: in the info box's light fill (its
    // text colour is dark, for that fill).
    const COLORREF text = dim(t.colour(ThemeField::envStateColours, state, 0));
    for (ParamCtrlSlider* s : {&_modeSlider, &_velAmpSlider, &_velRateSliders[0], &_velRateSliders[1],
                               &_rateModSliders[0], &_rateModSliders[1]}) {
        s->setColours(t.colour(ThemeField::envSliderColours, state, 0),
                      t.colour(ThemeField::envSliderColours, state, 1),
                      t.colour(ThemeField::envSliderColours, state, 0),
                      t.colour(ThemeField::envSliderColours, state, 2),
                      t.colour(ThemeField::envSliderColours, state, 3), text);
        s->setLockColour(t.colour(ThemeField::lockColour));
    }
    _levelLamp.setColour(t.colour(ThemeField::envCurveColours, state, 0));
}

HBRUSH EnvelopePanel::labelColours(HDC dc, HWND label)
{
    const ColourTheme& t = theme();
    const float sx = uiScale(0);
    // The transparent mode and the null brush returned below leave the label's ground alone, so
    // the panel's gradient shows behind the text. The brush is a stock object and must not be
    // deleted.
    SetBkMode(dc, TRANSPARENT);
    COLORREF colour = 0;
    if (label == _boldLabels[0].hwnd() || label == _boldLabels[1].hwnd()) {
        SelectObject(dc, Controls::getFont(2, Controls::scaleInt(75)));
        colour = t.colour(ThemeField::envLabelColours, label == _boldLabels[0].hwnd() ? 0 : 1);
    } else {
        SelectObject(dc, Controls::getFont(0, Controls::scaleInt(68)));
        // Brings the label's screen rectangle into the panel's coordinates, because its lower
        // edge, set against the panel's height, decides where in the label gradient its colour is
        // taken.
        RECT r;
        GetWindowRect(label, &r);
        MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
        // A key view's caption is coloured where it ends, as the label there was.
        for (const KeyScalingView* v : {&_ampKeyView, &_rateKeyView})
            if (label == v->hwnd())
                r.bottom = r.top + v->layout().caption.bottom;
        const RECT client = getClientRect();
        colour = blend(t.colour(ThemeField::labelGradient, 0), t.colour(ThemeField::labelGradient, 1),
                       envLabelColourPosition(r.bottom, client.bottom));
    }
    (void)sx;
    if (isDimmed())
        colour = adjustColourBrightness(colour, -0.15f);
    SetTextColor(dc, colour);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

// The gradient is baked into the cached bitmap and the colours are held by the controls, so both
// must be renewed before the repaint. The key views and the graph are given the theme index
// directly.
void EnvelopePanel::onThemeChanged()
{
    _ampKeyView.applyTheme(getThemeIndex());
    _rateKeyView.applyTheme(getThemeIndex());
    recolour();
    dropBackground();
    _pGraph->applyTheme(getThemeIndex());
    if (hwnd() != nullptr)
        InvalidateRect(hwnd(), nullptr, TRUE);
}

// --- layout and paint ------------------------------------------------------------------------

void EnvelopePanel::layoutSliders()
{
    // A composited panel gives its sliders no background source; otherwise they are handed the
    // panel's own provider. The number beside it changes along with that, 0 or 1, so the two
    // belong together.
    const Controls::BackgroundSource source{isComposited() ? nullptr : &_background,
                                            static_cast<std::uint8_t>(isComposited() ? 0 : 1)};
    _modeSlider.setLayout(0, 8, -1, 30, 0, 3, 0, source, true);
    _velAmpSlider.setLayout(0, 8, -1, 23, -2, 3, 0, source, true);
    for (ParamCtrlSlider* s :
         {&_velRateSliders[0], &_velRateSliders[1], &_rateModSliders[0], &_rateModSliders[1]})
        s->setLayout(0, 8, -1, 23, 0, 3, 0, source, true);
}

// Draws the gradient once into _memDc and afterwards merely composes it. The order matters: the
// graph is clipped out, the parent goes under the rounded corners, and the panel is blended on
// top.
void EnvelopePanel::eraseBackground(ui::Dc* dc)
{
    const RECT client = getClientRect();
    const int w = client.right;
    const int h = client.bottom;
    if (w <= 0 || h <= 0)
        return;
    if (_memDc.get() == nullptr) {
        void* bits = nullptr;
        // If the bitmap can't be made, nothing is drawn this time, and _memDc is checked again at
        // the next erase.
        if (!_memDc.create32(dc->get(), w, h, &bits))
            return;
        // A vertical gradient from the top colour to the bottom one, three corners rounded; the
        // alpha premultiplied for the blend onto whatever lies behind.
        const ColourTheme& t = theme();
        const COLORREF top = t.colour(ThemeField::envPanelGradient, 0);
        const COLORREF bottom = t.colour(ThemeField::envPanelGradient, 1);
        auto* pixels = static_cast<std::uint32_t*>(bits);
        for (int y = 0; y < h; ++y) {
            // Runs from 0 in the top row to 1 in the bottom one: with h = 101, row 50 gets 0.5. A
            // panel one pixel high would divide by zero, hence the test.
            const COLORREF c =
                blend(top, bottom, h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f);
            for (int x = 0; x < w; ++x) {
                // Coverage is below 1 where a rounded corner cuts the pixel. AlphaBlend expects
                // colours already multiplied by alpha: at 0.5, a channel of 200 is stored as 100
                // with an alpha of 128.
                const float a = envPanelCoverage(x, y, w, h);
                auto pre = [a](int channel) { return static_cast<std::uint32_t>(std::lround(channel * a)); };
                pixels[static_cast<std::size_t>(y * w + x)] =
                    (static_cast<std::uint32_t>(std::lround(255.0f * a)) << 24) | (pre(GetRValue(c)) << 16) |
                    (pre(GetGValue(c)) << 8) | pre(GetBValue(c));
            }
        }
    }
    // Needs the graph's window to exist, since its place is read from the screen and mapped into
    // the panel.
    RECT graph;
    GetWindowRect(_pGraph->hwnd(), &graph);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&graph), 2);
    // Saved because the clip exclusion below must not outlast this call; the caller's DC gets its
    // old clip region back at the end.
    const int saved = SaveDC(dc->get());
    dc->excludeClipRect(graph);
    // Must come before the blend, as the partly transparent corner pixels mix with whatever is
    // already there.
    if (_pParentBackground != nullptr)
        for (const PixelRect& corner : envPanelRoundedCorners(w, h)) {
            const RECT r = toRect(corner);
            _pParentBackground->drawBackground(this, &r, dc);
        }
    // Blends no more than the region being repainted. Source and target use the same coordinates,
    // so the bitmap has to match the client size, which is why a resize drops it.
    RECT clip;
    dc->getClipBox(clip);
    const BLENDFUNCTION fn{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc->get(), clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, _memDc.get(),
               clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, fn);
    RestoreDC(dc->get(), saved);
}

void EnvelopePanel::paintInfo()
{
    // Made before the early return, so that a paint which misses the info box still passes through
    // the paint DC; windowProc doesn't hand WM_PAINT on to the base class.
    Controls::ClientPaintDC dc(this);
    RECT area;
    if (!IntersectRect(&area, &dc.paintRect(), &_infoBox))
        return;
    const ColourTheme& t = theme();
    const int state = _bModEnv ? 2 : (_depth != 0 ? 1 : 0);
    const COLORREF frame = t.colour(ThemeField::envPanelGradient, 1);
    // The frame shape covers the whole box; the fill that follows is smaller by _infoInset on each
    // side and so leaves a border of that width.
    drawCachedShape(&dc, &_infoBox, _infoInset, &frame, 1, false, 1);
    RECT box = _infoBox;
    InflateRect(&box, -_infoInset, -_infoInset);
    dc.fillSolidRect(box, t.colour(ThemeField::envStateColours, state, 0));
    RECT text{box.left + 1, box.top - 1, box.right - 1, box.bottom};
    const HGDIOBJ oldFont = dc.selectObject(Controls::getFont(0, Controls::scaleInt(75)));
    COLORREF colour = t.colour(ThemeField::envStateColours, state, 1);
    if (isDimmed())
        colour = adjustColourBrightness(colour, -0.15f);
    dc.setTextColor(colour);
    dc.setBkMode(TRANSPARENT);
    // Fetched at paint time, so the texts match the selection and values of this moment. Both go
    // into the same rectangle, one from the left and one against the right edge.
    const EnvelopeInfoTexts texts = getInfoTexts();
    dc.drawText(texts.left.c_str(), static_cast<int>(texts.left.size()), text, 0);
    dc.drawText(texts.right.c_str(), static_cast<int>(texts.right.size()), text, DT_RIGHT);
    dc.selectObject(oldFont);
}

// --- gestures --------------------------------------------------------------------------------

void EnvelopePanel::onLeftPress(UINT flags)
{
    if (_pEnvelope == nullptr)
        return;
    // Ctrl+Shift locks or unlocks the group as a whole: a mostly locked one is unlocked, otherwise
    // all is locked, so a mixed state becomes uniform with one click. The return keeps the click
    // from starting a drag as well.
    if ((flags & MK_CONTROL) != 0 && (flags & MK_SHIFT) != 0) {
        _pEnvelope->setLockedAll(!_pEnvelope->isMostlyLocked());
        InvalidateRect(hwnd(), nullptr, TRUE);
        return;
    }
    // Just the group's index goes into the drag; a receiving panel gets it back as the
    // operatorIndex of copyFromOperator.
    if (!_bModEnv)
        startEnvelopeDrag(hwnd(), _pEnvelope->getIndex());
}

void EnvelopePanel::onRightPress(UINT flags)
{
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    if (_pEnvelope == nullptr || (!shift && !ctrl))
        return;  // a plain right click does nothing
    const ParameterBase::ResetKind kind = ParameterBase::resetKindOf(ctrl, shift);
    // Shift is already used up in choosing the kind of reset, so the last argument is a plain
    // false here, unlike in copying and randomising, where it carries Shift.
    const ParamChangeContext context =
        ParamChangeContext::editorAction(Reason::Revert, ContextScope::EnvelopePoints, false);
    _pEnvelope->resetAll(kind, &context);
    refreshInfo();
}

void EnvelopePanel::onMiddlePress(UINT flags)
{
    if (_pEnvelope == nullptr)
        return;
    RandomSource source(&randomGenerator, 0.5f, 0.5f, RandomSource::s_noLimit);
    // Shift goes into the context here just as it does for a dropped envelope.
    const ParamChangeContext context = ParamChangeContext::editorAction(
        Reason::PartRandomise, ContextScope::EnvelopePoints, (flags & MK_SHIFT) != 0);
    _pEnvelope->randomiseAll(source, &context);
    refreshInfo();
}

// Unpacks the bits gathered by onParamChanged into one call per reason, so many changes for the
// same reason end in a single call.
void EnvelopePanel::deliverChanges(WPARAM parameter, std::uint32_t reasons)
{
    PendingBits::forEachBit(
        reasons, [&](unsigned reason) { onGroupParamChange(parameter, static_cast<LPARAM>(reason)); });
}

LRESULT EnvelopePanel::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Holds key flags for the mouse messages alone; the other cases read wParam in their own way.
    const UINT flags = static_cast<UINT>(wParam);
    switch (msg) {
    case WM_CREATE: {
        // Returning -1 makes Windows give up creating the window, so a failure in the base class
        // is passed on before any child is made.
        if (CustomWnd::windowProc(msg, wParam, lParam) == -1)
            return -1;
        const Controls::ScalePair scale = Controls::getUIScale(hwnd());
        // Stored before the children are set up, because uiScale reads it as soon as there is a
        // window handle.
        _layoutScale = scale;
        const RECT infoDesign{s_envInfoBox.left, s_envInfoBox.top, s_envInfoBox.right, s_envInfoBox.bottom};
        _infoBox = scaledRect(infoDesign, scale);
        _infoInset = std::max(1, Controls::roundHalfAway(scale.x()));
        // The selectors and sliders take their set-up before their windows exist.
        for (ParamCtrlIconSel& s : _slopeSelectors) {
            // The panel is the model of the slope selectors and supplies their icons through
            // itemCount and item; the source selector further down is its own model.
            s.setup(Controls::ChoiceSelector::popupMode, 1, Controls::BackgroundSource{});
            s.setModel(0, this);
        }
        _rateModSourceSel.setup(Controls::ChoiceSelector::popupMode, 1, -1, Controls::BackgroundSource{});
        _rateModSourceSel.setModel(0, &_rateModSourceSel);
        layoutSliders();
        // The two values differ in the lowest bit alone, which is set when the panel isn't
        // composited, in step with the 0 or 1 in layoutSliders.
        const Controls::BackgroundSource keySource{&_background,
                                                   static_cast<std::uint8_t>(isComposited() ? 0x1C : 0x1D)};
        _ampKeyView.setBackground(keySource);
        _rateKeyView.setBackground(keySource);
        createControls(_specs, hwnd(), scale);
        // "Mode" reaches under the time-mode slider and "Amp" under the key view: below them, the
        // labels never paint over them, whichever paints last.
        for (Controls::Label& l : _stageLabels)
            l.placeUnderSiblings();
        for (Controls::Label& l : _labels)
            l.placeUnderSiblings();
        for (Controls::Label& l : _boldLabels)
            l.placeUnderSiblings();
        recolour();
        if (!_bModEnv) {
            // A group bound before the window existed may belong to a part that is off, so the
            // dimmed look is applied here, once the controls are there to take it.
            if (_pEnvelope != nullptr && !_pEnvelope->isPartFlagSet())
                setInactive(true);
            // Registration needs a window handle, so it waits until now; WM_DESTROY revokes it
            // while the handle is still valid.
            _pDropTarget->registerWith(hwnd());
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        // A plain move keeps the bitmap and the layout. A change of size makes both stale: the
        // bitmap has the old client size, and the children and the info box are placed anew from
        // their design rectangles.
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOSIZE) == 0) {
            dropBackground();
            const Controls::ScalePair scale = Controls::getUIScale(hwnd());
            _layoutScale = scale;
            moveControls(_specs, scale);
            const RECT infoDesign{s_envInfoBox.left, s_envInfoBox.top, s_envInfoBox.right,
                                  s_envInfoBox.bottom};
            _infoBox = scaledRect(infoDesign, scale);
        }
        return result;
    }
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(
            labelColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_PAINT:
        paintInfo();
        return 0;
    case WM_DESTROY:
        dropBackground();
        if (_pDropTarget != nullptr)
            _pDropTarget->revoke();
        return CustomWnd::windowProc(msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        // Takes the keyboard focus from whichever control of this thread has it before the press
        // is acted on; the other two buttons do the same.
        SetFocus(nullptr);
        onLeftPress(flags);
        return 0;
    case WM_RBUTTONDOWN:
        SetFocus(nullptr);
        onRightPress(flags);
        return 0;
    case WM_MBUTTONDOWN:
        SetFocus(nullptr);
        onMiddlePress(flags);
        return 0;
    case WM_GROUP_PARAM_CHANGE:
        // A change sent to the panel directly.
        onGroupParamChange(wParam, lParam);
        return 1;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Editor
