/*
 * Binds one operator's parameters to a window full of controls and keeps their places, colours and
 * background in step with the grid's layout, the operator's depth, its On switch and the theme.
 * The constructor lists the children as specs, from which WM_CREATE makes their windows; an
 * operator may be set before or after that, so many steps check for a window first. Changes of
 * colour pair or size mark the background stale, and the next paint renders it. Icons and
 * gradients are shared through caches whose primary slot belongs to operator 0's window. Mouse
 * presses outside the children act on the whole operator.
 */
#include "editor/operator/OperatorWindow.h"

#include "ParameterControls/RandomGenerator.h"
#include "Parameters/GuiServices.h"
#include "Parameters/RandomSource.h"
#include "controls/colour/ColourMaths.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/PixelCanvas.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "editor/BitmapSet.h"
#include "editor/EditorCommands.h"
#include "editor/GatheredRefresh.h"
#include "editor/WindowRects.h"
#include "editor/envelope/EnvelopeDragDrop.h"
#include "editor/logic/operator/OperatorBackground.h"
#include "editor/logic/operator/OperatorGestures.h"
#include "platform/ui/Env.h"
#include "synth/params/groups/OperatorParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Editor {

// The icons of the six windows of one grid and their label fonts; operator 0's window renders
// them and takes them away with it.
struct OperatorIcons
{
    // Indexed by the same keys the selectors pass to itemCount and item; within a list, the order
    // of the bitmaps is the order of the choices.
    std::array<std::vector<ui::Bitmap>, 3> lists;
    std::array<int, 3> fontTenths{};  // row labels, "Amp", column labels
};

// The background gradients of the six windows of one grid, which share a size and most of them
// their colours: the few drawn last (both shapes of the grid, each with a carrier's and a
// modulator's colours), so that a new algorithm lays none again. Operator 0's window takes them
// away with it.
struct OperatorGradients
{
    // Size and both colours together are the key; two windows that agree in all four read the same
    // pixels.
    struct Gradient
    {
        int width = 0;
        int height = 0;
        COLORREF edge = 0;
        COLORREF centre = 0;
        std::vector<std::uint32_t> pixels;
    };
    static constexpr std::size_t s_kept = 4;
    std::vector<Gradient> kept;  // the one used last first

    // Finds a gradient or renders it, and moves it to the front, so the one unused longest is
    // dropped when the list is full. With A B C D kept, asking for C gives C A B D, and a new E
    // then gives E C A B. The reference holds until the next call, which may move or replace the
    // front entry.
    const std::vector<std::uint32_t>& gradient(int width, int height, COLORREF edge, COLORREF centre)
    {
        auto it = std::find_if(kept.begin(), kept.end(), [&](const Gradient& g) {
            return g.width == width && g.height == height && g.edge == edge && g.centre == centre;
        });
        if (it == kept.end()) {
            if (kept.size() == s_kept)
                kept.pop_back();
            kept.insert(kept.begin(), Gradient{width, height, edge, centre,
                                               operatorBackgroundGradient(width, height, edge, centre)});
        } else {
            std::rotate(kept.begin(), it, it + 1);
        }
        return kept.front().pixels;
    }
};

// The whole window as a drop target: any drag is answered with a link, and an operator's drag
// (from a window or an envelope panel) copies that operator onto this one.
class OperatorDropTarget final : public ui::DropTarget
{
public:
    // The target keeps a reference to the window that owns it, so it must not outlive that window;
    // WM_DESTROY revokes its registration.
    explicit OperatorDropTarget(OperatorWindow& window) : _window(window) {}

    DWORD onDragEnter(ui::DataObjectView&, DWORD, POINT) override { return DROPEFFECT_LINK; }
    DWORD onDragOver(ui::DataObjectView&, DWORD, POINT) override { return DROPEFFECT_LINK; }
    bool onDrop(ui::DataObjectView& data, DWORD effect, POINT) override
    {
        // The operator is asked for at the drop, so a part bound since the drag began receives the
        // copy. Without an operator, or if the effect lacks the link bit, the drop is refused.
        Synth::OperatorParams* pOperator = _window.getOperator();
        if (pOperator == nullptr || (effect & DROPEFFECT_LINK) == 0)
            return false;
        const std::vector<std::uint8_t> block = data.getBytes(ui::s_privateFormat);
        // Shift is read at the moment of the drop, and dropOperator is given the raw block and
        // decides whether it holds an operator it accepts.
        return dropOperator(*pOperator, block, effect, ui::env::keyDown(VK_SHIFT)) !=
               OperatorDropResult::Refused;
    }

private:
    OperatorWindow& _window;
};

namespace {

using ThemeField::lockColour;
constexpr COLORREF keep = Controls::SliderAndText::keepColour;
constexpr COLORREF keepSel = Controls::ChoiceSelector::keepColour;

// Both row labels share this id. labelColours tests for the other ids and treats what is left as a
// row label, so a new label with an id of its own would get the row labels' font and colour.
constexpr int s_rowLabelId = 12;
constexpr int s_ampLabelId = 13;
constexpr int s_columnLabelIds[2] = {14, 15};

// One cache for the whole process, made on first use; the windows reach it through their slots.
Controls::PanelCache<OperatorIcons>& iconCache()
{
    static Controls::PanelCache<OperatorIcons> s_cache;
    return s_cache;
}

Controls::PanelCache<OperatorGradients>& gradientCache()
{
    static Controls::PanelCache<OperatorGradients> s_cache;
    return s_cache;
}

// A polarity or range icon: a white mask of the curve's area, which the selectors tint.
ui::Bitmap renderCurveIcon(SIZE size, bool bCentred, const std::function<float(float)>& curve)
{
    ui::Bitmap icon;
    // At least two pixels a side, so that even a tiny scale gives a bitmap that can be created and
    // an area of some extent.
    const int w = std::max<int>(2, size.cx);
    const int h = std::max<int>(2, size.cy);
    PixelCanvas canvas(w, h, 0);
    const FloatRect area{1.0f, static_cast<float>(h - 1), static_cast<float>(w - 1), 1.0f};
    const ShapeFunction shape = [bCentred, &curve](int mode, const Float4& x) {
        Float4 out{};
        // Mode 0 is answered with a single value in the first lane, 1 for a centred curve and 0
        // otherwise. Any other mode evaluates the curve at four x positions at once, limited to -1
        // to 1.
        if (mode == 0) {
            out.v[0] = bCentred ? 1.0f : 0.0f;
            return out;
        }
        for (int k = 0; k < 4; ++k)
            out.v[k] = std::clamp(curve(x.v[k]), -1.0f, 1.0f);
        return out;
    };
    canvas.renderShaded(area, shape, 0xFFFFFFFFu);
    void* bits = nullptr;
    // If the bitmap cannot be created, the icon is returned without the drawing; the copy takes
    // four bytes a pixel.
    if (icon.create32(w, h, &bits) && bits != nullptr)
        std::memcpy(bits, canvas.pixels, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return icon;
}

// One full period while x runs from 0 to 1: 0.25 gives 1 and 0.75 gives -1.
float sinCycle(float x)
{
    return std::sin(2.0f * std::numbers::pi_v<float> * x);
}

}  // namespace

OperatorWindow::OperatorWindow(int opIndex, EditorCommands* pEditor,
                               Controls::BackgroundProvider* pParentBackground)
    : GroupListenerWnd(0u, nullptr, 0),
      _icons(iconCache(), opIndex == 0 ? Controls::PanelCacheSlot<OperatorIcons>::Role::primary
                                       : Controls::PanelCacheSlot<OperatorIcons>::Role::secondary),
      _gradients(gradientCache(), opIndex == 0
                                      ? Controls::PanelCacheSlot<OperatorGradients>::Role::primary
                                      : Controls::PanelCacheSlot<OperatorGradients>::Role::secondary),
      _opIndex(opIndex), _pEditor(pEditor), _pParentBackground(pParentBackground),
      _envelope(static_cast<std::uint8_t>(opIndex)), _badge(opIndex, &_background), _frequency(&_background),
      _wave(opIndex, &_background), _pDropTarget(std::make_unique<OperatorDropTarget>(*this))
{
    // The children are given the address of _background, which in turn points back at this window
    // and its memory context, so the object has to stay where it was built. buildSpecs comes last
    // and records the children's addresses too.
    _background.owner = this;
    _background.memDc = &_memDc;
    _envelope.setParentBackground(&_background);
    _ampLabel.pProvider = &_background;
    for (Controls::Label& l : _columnLabels)
        l.pProvider = &_background;
    for (Controls::Label& l : _rowLabels)
        l.pProvider = &_background;
    buildSpecs();
}

// The parameters are let go while the controls still exist, so no control stays attached to an
// operator that may outlive the window. The window is destroyed here and not left to a base class,
// because WM_DESTROY must still reach this class's windowProc to release the bitmap and the drop
// target.
OperatorWindow::~OperatorWindow()
{
    unwatchParams();
    setOperator(nullptr);
    if (hwnd() != nullptr)
        destroyWindow();
}

// Lists the children with their places at scale 1; onCreate makes the windows from the list, and
// rescale and applyGridLayout place them again from it. The fixed children come from a table, the
// modulation section from its column places.
void OperatorWindow::buildSpecs()
{
    const DWORD style = WS_CHILD | WS_VISIBLE;
    for (const OperatorChildPlace& place : operatorFixedChildren()) {
        ui::Wnd* target = nullptr;
        const char* windowClass = nullptr;
        const char* text = nullptr;
        switch (place.child) {
        case OperatorChild::EnvelopePanel:
            target = &_envelope;
            break;
        case OperatorChild::NumberBadge:
            target = &_badge;
            break;
        case OperatorChild::AmplitudeSlider:
            target = &_amplitude;
            break;
        case OperatorChild::FrequencyControl:
            target = &_frequency;
            break;
        case OperatorChild::FreqModeSelector:
            target = &_freqMode;
            break;
        case OperatorChild::WaveformPicker:
            target = &_wave;
            break;
        case OperatorChild::DepthSlider:
            target = &_depthSlider;
            break;
        case OperatorChild::FeedbackSourceSelector:
            target = &_fbInOp;
            break;
        case OperatorChild::FeedbackSlider:
            target = &_feedback;
            break;
        case OperatorChild::SyncSelector:
            target = &_sync;
            break;
        case OperatorChild::AmpLabel:
            target = &_ampLabel;
            windowClass = "STATIC";
            text = "Amp";
            break;
        }
        _specs.push_back(ControlSpec{place.id, toRect(place.rect), style, text, windowClass, target});
    }
    // The modulation section starts in the three-column places; applyGridLayout moves it.
    const ModSectionPlaces section = modSectionPlaces(3);
    for (std::size_t n = 0; n < s_modSourceColumns; ++n) {
        const ModColumnPlaces& c = section.columns[n];
        for (std::size_t row = 0; row < 2; ++row) {
            // Two rows a column, pitch first: even indices are pitch and odd ones amp, so the amp
            // row of column 1 is index 3. setOperator and applyGridLayout count the same way, and
            // all three have to agree.
            const std::size_t i = 2 * n + row;
            _specs.push_back(ControlSpec{0, toRect(c.slider[row]), style, nullptr, nullptr, &_rowSliders[i]});
            _specs.push_back(ControlSpec{0, toRect(c.polarity[row]), style, nullptr, nullptr, &_polarity[i]});
            _specs.push_back(ControlSpec{0, toRect(c.range[row]), style, nullptr, nullptr, &_range[i]});
        }
        // The first two columns have fixed sources and get a text label; the later ones get a
        // selector for the source. Column 2 therefore uses _modSources[0].
        if (n < 2)
            _specs.push_back(ControlSpec{s_columnLabelIds[n], toRect(c.header), style | SS_CENTER,
                                         modSourceName(static_cast<int>(n)), "STATIC", &_columnLabels[n]});
        else
            _specs.push_back(ControlSpec{0, toRect(c.header), style, nullptr, nullptr, &_modSources[n - 2]});
    }
    _specs.push_back(
        ControlSpec{s_rowLabelId, toRect(section.pitchLabel), style, "Pitch", "STATIC", &_rowLabels[0]});
    _specs.push_back(
        ControlSpec{s_rowLabelId, toRect(section.ampLabel), style, "Amp", "STATIC", &_rowLabels[1]});
    // Built once the list is complete. It holds positions and not pointers, so it survives a
    // reallocation of the list but not a reordering.
    for (std::size_t i = 0; i < _specs.size(); ++i)
        _specIndex[_specs[i].target] = i;
}

// The pointer leads into _specs, so a caller may change the place through it, but must not keep it
// past an insertion. A child without a spec gives null.
ControlSpec* OperatorWindow::specOf(const ui::Wnd* pChild)
{
    const auto it = _specIndex.find(pChild);
    return it != _specIndex.end() ? &_specs[it->second] : nullptr;
}

// The place at scale 1, as last set by buildSpecs or applyGridLayout; an unknown child gives an
// empty rectangle.
RECT OperatorWindow::designRect(const ui::Wnd* pChild) const
{
    const auto it = _specIndex.find(pChild);
    return it != _specIndex.end() ? _specs[it->second].rect : RECT{};
}

// Visits the controls that are bound to parameters. The envelope panel is not among them: it is
// bound through setEnvelope and takes its theme and dimming by calls of its own. A new parameter
// control has to be added here, or it misses the refresh and the lock colour.
template <typename F> void OperatorWindow::forEachBound(F&& f)
{
    for (ParamUIListener* l :
         std::initializer_list<ParamUIListener*>{&_badge, &_amplitude, &_frequency, &_freqMode, &_wave,
                                                 &_depthSlider, &_fbInOp, &_feedback, &_sync})
        f(*l);
    for (OpRowSlider& s : _rowSliders)
        f(s);
    for (ParamCtrlTextSel& s : _modSources)
        f(s);
    for (ParamCtrlIconSel& s : _polarity)
        f(s);
    for (ParamCtrlIconSel& s : _range)
        f(s);
}

// --- binding ---------------------------------------------------------------------------------

void OperatorWindow::setOperator(Synth::OperatorParams* pOperator, bool bGathered)
{
    // Binding the same operator again costs nothing and leaves the listeners as they are.
    if (pOperator == _pOperator)
        return;
    // The watch on the old operator's switch ends before the pointer is replaced.
    unwatchParams();
    _pOperator = pOperator;
    Synth::OperatorParams* op = pOperator;
    // From here on a null operator passes null to the controls, which unbinds them instead of
    // leaving them on the old part's parameters.
    _envelope.setEnvelope(op != nullptr ? &op->getEnvelope() : nullptr);
    if (op != nullptr)
        _frequency.bind(&op->freqCoarse, &op->freqFine);
    else
        _frequency.bind(nullptr, nullptr);
    _badge.attach(op != nullptr ? &op->on : nullptr);
    _amplitude.attach(op != nullptr ? &op->amplitude : nullptr);
    _freqMode.attach(op != nullptr ? &op->freqMode : nullptr);
    _wave.attach(op != nullptr ? &op->wave : nullptr);
    _depthSlider.attach(op != nullptr ? &op->depth : nullptr);
    _fbInOp.attach(op != nullptr ? &op->fbInOp : nullptr);
    _feedback.attach(op != nullptr ? &op->feedback : nullptr);
    _sync.attach(op != nullptr ? &op->sync : nullptr);
    for (int n = 0; n < s_modSourceColumns; ++n) {
        Synth::ModSlotParams* slot = op != nullptr ? &op->getSlot(n) : nullptr;
        // Column n owns entries 2n and 2n + 1, as laid out in buildSpecs: slot 1 binds pitch to 2
        // and amp to 3.
        const std::size_t pitch = static_cast<std::size_t>(2 * n);
        const std::size_t amp = pitch + 1;
        _rowSliders[pitch].attach(slot != nullptr ? &slot->pitchAmount : nullptr);
        _rowSliders[amp].attach(slot != nullptr ? &slot->ampAmount : nullptr);
        _polarity[pitch].attach(slot != nullptr ? &slot->pitchPolarity : nullptr);
        _polarity[amp].attach(slot != nullptr ? &slot->ampPolarity : nullptr);
        _range[pitch].attach(slot != nullptr ? &slot->pitchRange : nullptr);
        _range[amp].attach(slot != nullptr ? &slot->ampRange : nullptr);
        // The first two columns have a label instead of a selector, so there is no source
        // parameter to bind for them.
        if (n >= 2)
            _modSources[static_cast<std::size_t>(n - 2)].attach(op != nullptr ? &op->getModSource(n)
                                                                              : nullptr);
    }
    // The On switch is the one parameter the window itself listens to, since it decides how the
    // whole window is dimmed; the controls follow their own parameters.
    if (op != nullptr)
        watchParams(op, {&op->on});
    if (hwnd() != nullptr) {
        // Controls whose windows exist show the new operator's values.
        const UpdateContext init{UpdateContext::Type::Init, true};
        // Unbound controls are skipped. When gathered, the refresh is posted instead of done here,
        // so that binding a whole part does not update its many controls within one message.
        forEachBound([&init, bGathered](ParamUIListener& l) {
            if (l.getParam() == nullptr)
                return;
            if (bGathered)
                postRefresh(l);
            else
                l.update(init);
        });
        // The theme's colours stay: applied again, they would undo the text colours of the
        // operator's role, which a new operator at the same depth keeps.
        if (op != nullptr)
            applyLockColours();
    }
    // Runs without a window too: the window's own dimming and its background pair are then ready
    // when it is created, and onCreate passes the dimming on to the children.
    applyDimmed();
    if (hwnd() != nullptr && _pEditor != nullptr)
        _pEditor->repaintAlgorithm();
}

// Reads the current switch of the current operator, so a late notification, or several gathered
// into one, still ends in the right state.
void OperatorWindow::onGroupParamChange(ParameterBase*, std::uint8_t)
{
    // The parameter is not read: it may belong to a part this window has since let go of.
    applyDimmed();
    if (hwnd() != nullptr && _pEditor != nullptr)
        _pEditor->repaintAlgorithm();
}

Synth::OperatorEnvelopeFeed* OperatorWindow::getOperatorFeed()
{
    return &_envelope;
}

ui::DropTarget& OperatorWindow::dropTarget()
{
    return *_pDropTarget;
}

void OperatorWindow::refreshLamp()
{
    _envelope.refreshLamp();
}

// --- layout ----------------------------------------------------------------------------------

void OperatorWindow::applyGridLayout(const std::uint8_t layout[3], bool creating)
{
    // Kept because the row sliders' sources and the column labels' colours are looked up by these
    // bytes later. The first one also chooses the places of the modulation section.
    std::copy(layout, layout + 3, _gridLayout);
    const ModSectionPlaces section = modSectionPlaces(layout[0]);
    std::vector<ControlSpec*> moved;
    // Records the new place in the spec even when no window exists yet, so that createControls or
    // a later rescale uses it. The collected pointers stay good because the list does not grow
    // here.
    auto move = [this, &moved](ui::Wnd& child, const PixelRect& place) {
        if (ControlSpec* spec = specOf(&child); spec != nullptr) {
            spec->rect = toRect(place);
            moved.push_back(spec);
        }
    };
    for (std::size_t n = 0; n < s_modSourceColumns; ++n) {
        const ModColumnPlaces& c = section.columns[n];
        for (std::size_t row = 0; row < 2; ++row) {
            move(_polarity[2 * n + row], c.polarity[row]);
            move(_range[2 * n + row], c.range[row]);
            move(_rowSliders[2 * n + row], c.slider[row]);
        }
        if (n < 2)
            move(_columnLabels[n], c.header);
        else
            move(_modSources[n - 2], c.header);
    }
    move(_rowLabels[0], section.pitchLabel);
    move(_rowLabels[1], section.ampLabel);
    if (hwnd() != nullptr) {
        // Placed as moveControls places every child, each kept apart from its new neighbours.
        const std::vector<RECT> places = scaledPlaces(_specs, _scale);
        // One batch moves the children together. If it cannot be begun, they are placed one by one
        // instead.
        HDWP batch = BeginDeferWindowPos(static_cast<int>(moved.size()));
        // The children move without redrawing, so the caller has to see to the repaint once the
        // layout is complete.
        const UINT flags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
        for (const ControlSpec* spec : moved) {
            const HWND child = spec->target->hwnd();
            if (child == nullptr)
                continue;
            // The places run parallel to _specs, so the distance from the start of the list is the
            // index.
            const RECT& r = places[static_cast<std::size_t>(spec - _specs.data())];
            if (batch != nullptr)
                batch = DeferWindowPos(batch, child, nullptr, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, flags);
            else
                SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
        }
        if (batch != nullptr)
            EndDeferWindowPos(batch);
    }
    applyRowSources();
    // The envelope panel's picture lies over whatever is behind it and goes when its size changes.
    if (!creating)
        dropBackground();
}

void OperatorWindow::applyRowSources()
{
    // The sliders need both the layout and the depth. applyGridLayout and refreshDepth both call
    // this, in either order, and the later of the two does the work.
    if (_gridLayout[0] == 0 || _depth == s_noDepth)
        return;
    for (OpRowSlider& s : _rowSliders)
        s.setSource(_gridLayout, _depth);
}

bool OperatorWindow::refreshDepth(std::uint8_t d)
{
    // Without an operator the depth stays as it was, and the answer is that nothing changed.
    if (_pOperator == nullptr)
        return false;
    const bool bChanged = d != _depth;
    if (bChanged) {
        // Stored first, because applyDepthColours and applyRowSources read the member and not the
        // argument.
        _depth = d;
        applyDepthColours();
        applyRowSources();
        _envelope.setDepth(d);
        _wave.setDepth(d);
        if (_amplitude.getParam() != nullptr && _amplitude.hwnd() != nullptr)
            _amplitude.update({UpdateContext::Type::BulkNoRepaint, true});
        // The badge is asked to repaint just when it has a window; its depth is stored in any
        // case.
        _badge.setDepth(d, {UpdateContext::Type::ValueChange, _badge.hwnd() != nullptr});
        if (hwnd() != nullptr)
            for (ui::Wnd* w :
                 std::initializer_list<ui::Wnd*>{&_wave, &_ampLabel, &_columnLabels[0], &_columnLabels[1]})
                if (w->hwnd() != nullptr)
                    InvalidateRect(w->hwnd(), nullptr, TRUE);
    }
    // Outside the test above, because the background depends on dimming as well as depth. The full
    // redraw with erase happens just when another colour pair is chosen, as the children show the
    // background through their corners.
    if (selectBackgroundPair() && hwnd() != nullptr)
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return bChanged;
}

// --- state and colours -----------------------------------------------------------------------

bool OperatorWindow::selectBackgroundPair()
{
    const int pair = operatorBackgroundPair(_depth, isDimmed());
    if (pair == _backgroundPair)
        return false;
    _backgroundPair = pair;
    dropBackground();
    return true;
}

void OperatorWindow::applyDimmed()
{
    // Without an operator the window counts as not dimmed.
    const bool bDimmed = _pOperator != nullptr && _pOperator->on.getInt() == 0;
    // Has to come before selectBackgroundPair below, which reads the dimming back through
    // isDimmed.
    setDimmed(bDimmed);
    if (hwnd() != nullptr) {
        _envelope.setInactive(bDimmed);
        _frequency.setDimmed(bDimmed);
        for (ParamCtrlSlider* s : {&_amplitude, &_depthSlider, &_feedback})
            s->setDimmed(bDimmed);
        for (OpRowSlider& s : _rowSliders)
            s.setDimmed(bDimmed);
        for (Controls::CustomWnd* w :
             std::initializer_list<Controls::CustomWnd*>{&_wave, &_freqMode, &_fbInOp, &_sync})
            w->setDimmed(bDimmed);
        for (ParamCtrlTextSel& s : _modSources)
            s.setDimmed(bDimmed);
        for (std::size_t i = 0; i < _polarity.size(); ++i) {
            _polarity[i].setDimmed(bDimmed);
            _range[i].setDimmed(bDimmed);
        }
    }
    if (selectBackgroundPair() && hwnd() != nullptr)
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Sets the colours that do not depend on the operator's depth. It has to be followed by
// applyDepthColours where the role's text colours are to show, since setting a slider's colours
// anew undoes them.
void OperatorWindow::applyThemeColours()
{
    const ColourTheme& t = theme();
    auto sliderColours = [&t](ParamCtrlSlider& s, const ThemeColourField& face) {
        s.setColours(t.colour(face), keep, t.colour(ThemeField::operatorSliderColours, 0),
                     t.colour(ThemeField::operatorSliderColours, 1),
                     t.colour(ThemeField::operatorSliderColours, 2),
                     t.colour(ThemeField::operatorSliderColours, 3));
    };
    sliderColours(_amplitude, ThemeField::sliderFace);
    sliderColours(_depthSlider, ThemeField::sliderFaceAlt);
    for (OpRowSlider& s : _rowSliders)
        s.setColours(t.colour(ThemeField::sliderFace), keep, keep, keep, keep, keep);
    applyLockColours();
}

// Gives the bound controls the theme's lock colour, then has them show their lock state in it.
// setOperator calls it too, as the new operator's parameters may be locked where the old ones were
// not.
void OperatorWindow::applyLockColours()
{
    const COLORREF lock = theme().colour(lockColour);
    const bool bCreated = hwnd() != nullptr;
    const UpdateContext show{UpdateContext::Type::ValueChange, bCreated};
    forEachBound([&](ParamUIListener& l) {
        // The common listener interface is used here for binding and showing, while the lock
        // colour is set on the concrete control type. A control of a type missing from this chain
        // keeps its old lock colour.
        if (auto* s = dynamic_cast<ParamCtrlSlider*>(&l))
            s->setLockColour(lock);
        else if (auto* s = dynamic_cast<ParamCtrlTextSel*>(&l))
            s->setLockColour(lock);
        else if (auto* s = dynamic_cast<ParamCtrlIconSel*>(&l))
            s->setLockColour(lock);
        else if (auto* s = dynamic_cast<FrequencyControl*>(&l))
            s->setLockColour(lock);
        else if (auto* s = dynamic_cast<WaveformPicker*>(&l))
            s->setLockColour(lock);
        else if (auto* s = dynamic_cast<OperatorNumberBadge*>(&l))
            s->setLockColour(lock);
        if (bCreated && l.getParam() != nullptr)
            l.showLock(show, l.getParam());
    });
}

// Sets the colours that differ between a carrier and a modulator. Depth 0 takes column 0 of the
// theme's tables and any other depth column 1, so depths 1 and 4 look the same.
void OperatorWindow::applyDepthColours()
{
    const ColourTheme& t = theme();
    const int cm = _depth == 0 ? 0 : 1;
    const COLORREF text = t.colour(ThemeField::valueTextColour, cm);
    _amplitude.setTextColour(text);
    _depthSlider.setTextColour(text);
    _feedback.setColours(t.colour(ThemeField::sliderFaceAlt), keep,
                         t.colour(ThemeField::feedbackSliderColours, cm, 0),
                         t.colour(ThemeField::feedbackSliderColours, cm, 1),
                         t.colour(ThemeField::feedbackSliderColours, cm, 2),
                         t.colour(ThemeField::feedbackSliderColours, cm, 3));
    _feedback.setTextColour(text);
    const COLORREF face = t.colour(ThemeField::selectorFace);
    const COLORREF sel0 = t.colour(ThemeField::operatorSelectorColours, cm, 0);
    const COLORREF sel1 = t.colour(ThemeField::operatorSelectorColours, cm, 1);
    const COLORREF sel2 = t.colour(ThemeField::operatorSelectorColours, cm, 2);
    _freqMode.setColours(face, sel0, sel1, sel2, keepSel, keepSel);
    _fbInOp.setColours(face, sel0, sel1, sel2, sel1, sel1);
    _sync.setColours(face, sel0, sel1, sel2);
    for (std::size_t i = 0; i < _polarity.size(); ++i) {
        _polarity[i].setColours(face, sel0, sel1, sel2);
        _range[i].setColours(face, sel0, sel1, sel2);
    }
    for (ParamCtrlTextSel& s : _modSources)
        s.setColours(keepSel, 0x000000, t.colour(ThemeField::modSrcSelectorColours, cm, 0),
                     t.colour(ThemeField::modSrcSelectorColours, cm, 1),
                     t.colour(ThemeField::modSrcSelectorColours, cm, 2),
                     t.colour(ThemeField::modSrcSelectorColours, cm, 3));
    _frequency.setCaptionColour(t.colour(ThemeField::frequencyControlColour, cm));
    // Invalidates the children as well but erases nothing: the background changes through
    // selectBackgroundPair, which has a redraw of its own.
    if (hwnd() != nullptr)
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void OperatorWindow::onThemeChanged()
{
    const int index = getThemeIndex();
    // These children look up their own colours by theme index; the plain sliders and selectors are
    // given theirs by the two calls below.
    _envelope.applyTheme(index);
    _badge.applyTheme(index);
    _frequency.applyTheme(index);
    _wave.applyTheme(index);
    for (OpRowSlider& s : _rowSliders)
        s.applyTheme(index);
    dropBackground();
    if (_pOperator != nullptr) {
        // The order matters: the theme's slider colours would overwrite the role's text colours if
        // they came second.
        applyThemeColours();
        applyDepthColours();
        // The new theme may well lead to the same pair number with other colours, so the old
        // choice is forgotten first.
        _backgroundPair = -1;
        selectBackgroundPair();
    }
    if (hwnd() != nullptr)
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Chooses font, text colour and background mode for a label about to draw itself. The null brush
// together with the transparent mode leaves the gradient visible behind the text.
HBRUSH OperatorWindow::labelColours(HDC dc, HWND label)
{
    const ColourTheme& t = theme();
    const int cm = _depth == 0 ? 0 : 1;
    // The font sizes are shared with the icons, and the cache may hold no entry yet; the sizes are
    // then 0.
    const OperatorIcons* shared = _icons.find();
    const std::array<int, 3> sizes = shared != nullptr ? shared->fontTenths : std::array<int, 3>{};
    // The row labels are read on the panel's gradient, dark at its edge: in the value colour.
    COLORREF colour = t.colour(ThemeField::valueTextColour, cm);
    const int id = GetDlgCtrlID(label);
    if (id == s_ampLabelId) {
        SelectObject(dc, Controls::getFont(0, sizes[1]));
    } else if (id == s_columnLabelIds[0] || id == s_columnLabelIds[1]) {
        SelectObject(dc, Controls::getFont(0, sizes[2]));
        const int column = id == s_columnLabelIds[0] ? 0 : 1;
        // The column labels' colour depends on three things: whether the layout's third byte is 0,
        // which of the two columns it is, and the role.
        colour = t.colour(ThemeField::modColumnLabelColour, _gridLayout[2] == 0 ? 0 : 1, column, cm);
    } else {
        SelectObject(dc, Controls::getFont(3, sizes[0]));
    }
    // Applied after the choice above, so labels of all kinds darken alike when the operator is
    // off.
    if (isDimmed())
        colour = adjustColourBrightness(colour, -0.15f);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

// --- icons -----------------------------------------------------------------------------------

OperatorIcons* OperatorWindow::icons()
{
    return _icons.find();
}

// An unknown key or a cache without an entry gives 0 items, so a selector that asks too early
// finds no icons instead of a bad index.
int OperatorWindow::itemCount(std::uint64_t key)
{
    const OperatorIcons* shared = icons();
    if (shared == nullptr || key >= shared->lists.size())
        return 0;
    return static_cast<int>(shared->lists[key].size());
}

// The bitmap stays the property of the shared set. The handle is good until buildIcons clears the
// lists, so it should be fetched anew for drawing and not be kept or deleted by the caller.
HBITMAP OperatorWindow::item(std::uint64_t key, int index)
{
    OperatorIcons* shared = icons();
    if (shared == nullptr || key >= shared->lists.size() || index < 0 ||
        static_cast<std::size_t>(index) >= shared->lists[key].size())
        return nullptr;
    return shared->lists[key][static_cast<std::size_t>(index)].get();
}

// Renders the shared icons for the current scale. Operator 0's window does it for the whole grid,
// and the others return at once and read the result through the cache.
void OperatorWindow::buildIcons()
{
    if (_opIndex != 0)
        return;
    OperatorIcons& shared = _icons.entry();
    shared.fontTenths = operatorLabelFontTenths(Controls::getScaleFactor());
    // A change of scale runs this again; without clearing, the new bitmaps would be added behind
    // those of the old size.
    for (auto& list : shared.lists)
        list.clear();
    // Twice the rounded scale comes off both dimensions, leaving room for a border on either side.
    // At scale 1 the 17 by 11 selector gets a 15 by 9 icon; at scale 2 it is 34 by 22 less 4, so
    // 30 by 18.
    const int inset = 2 * Controls::roundHalfAway(_scale.v[0]);
    const SIZE small{Controls::roundHalfAway(17.0f * _scale.v[0]) - inset,
                     Controls::roundHalfAway(11.0f * _scale.v[1]) - inset};
    const SIZE sync{Controls::roundHalfAway(23.0f * _scale.v[0]) - inset,
                    Controls::roundHalfAway(13.0f * _scale.v[1]) - inset};
    shared.lists[polarityIcons].push_back(renderCurveIcon(small, true, sinCycle));
    // The sine is lifted to run from 0.02 to 1, so the curve stays just above the base line even
    // at its lowest point.
    shared.lists[polarityIcons].push_back(
        renderCurveIcon(small, false, [](float x) { return 0.49f * sinCycle(x) + 0.51f; }));
    shared.lists[polarityIcons].push_back(
        renderCurveIcon(small, true, [](float x) { return std::fabs(sinCycle(x)); }));
    for (int i = 0; i < 3; ++i) {
        // Three straight slopes of 0.35, 0.675 and 1, so the last icon's line reaches full height
        // at x = 1.
        const float k = 0.35f + 0.325f * static_cast<float>(i);
        shared.lists[rangeIcons].push_back(renderCurveIcon(small, false, [k](float x) { return k * x; }));
    }
    // If no device context is to be had, the sync list stays empty and itemCount answers 0 for it.
    if (const HDC dc = GetDC(hwnd())) {
        buildBitmapSet(shared.lists[syncIcons], dc, sync, false, 1);
        ReleaseDC(hwnd(), dc);
    }
}

// --- creation and painting -------------------------------------------------------------------

void OperatorWindow::preCreateWindow(CREATESTRUCTA& cs)
{
    GroupListenerWnd::preCreateWindow(cs);
    // Lets keyboard navigation with Tab go into the window's children instead of treating the
    // window as one stop.
    cs.dwExStyle |= WS_EX_CONTROLPARENT;
}

void OperatorWindow::configureChildren()
{
    using Controls::BackgroundSource;
    using Controls::ChoiceSelector;
    // The sources differ in the number given with the same background. Sliders get an empty source
    // when the window is composited and the shared background otherwise.
    const BackgroundSource a{&_background, 4};
    const BackgroundSource b = isComposited() ? BackgroundSource{} : BackgroundSource{&_background, 1};
    const BackgroundSource c{&_background, 6};
    _freqMode.setup(ChoiceSelector::cycleMode, 1, -1, a);
    _sync.setup(ChoiceSelector::cycleMode, 1, a);
    // This window is the model: the selectors ask it for icons through itemCount and item, so they
    // pick up a rebuilt set without being set up again.
    _sync.setModel(syncIcons, this);
    _amplitude.setLayout(0, 8, -1, 34, 0, 3, 0, b, true);
    _depthSlider.setLayout(0, 8, -1, 19, 0, 3, 0, b, true);
    _feedback.setLayout(0, 8, -1, 19, 0, 3, 0, b, true);
    _fbInOp.setup(ChoiceSelector::popupMode, 1, -1, a);
    // Even entries are the pitch row and odd ones the amp row, which differ in one layout value.
    for (std::size_t i = 0; i < _rowSliders.size(); ++i)
        _rowSliders[i].setLayout(0, 8, -1, 35, 0, i % 2 == 0 ? 1 : 5, 1, b, true);
    for (std::size_t i = 0; i < _polarity.size(); ++i) {
        _polarity[i].setup(ChoiceSelector::cycleMode, 1, a);
        _polarity[i].setModel(polarityIcons, this);
        _range[i].setup(ChoiceSelector::cycleMode, 1, a);
        _range[i].setModel(rangeIcons, this);
    }
    for (ParamCtrlTextSel& s : _modSources)
        s.setup(ChoiceSelector::popupMode, 1, -1, c);
}

void OperatorWindow::onCreate()
{
    // The theme comes first, as the colour steps further down read from it.
    if (_pEditor != nullptr)
        ThemeClient::applyTheme(_pEditor->getThemeIndex());
    // Forgets what an earlier window may have left, so the first refreshDepth with a real depth
    // counts as a change and hands the depth to the children.
    _depth = s_noDepth;
    _backgroundPair = -1;
    // Has to be known before the icons are rendered and the children are created, as both are
    // sized by it.
    _scale = Controls::getUIScale(hwnd());
    buildIcons();
    // The children are set up before their windows exist, so they are created with the right mode,
    // layout and icon model.
    configureChildren();
    createControls(_specs, hwnd(), _scale);
    // The small selectors lie over the row sliders they belong to.
    for (std::size_t i = 0; i < _polarity.size(); ++i)
        for (ui::Wnd* w : {static_cast<ui::Wnd*>(&_polarity[i]), static_cast<ui::Wnd*>(&_range[i])})
            if (w->hwnd() != nullptr)
                SetWindowPos(w->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Now that the children have windows, the dimming reaches them; a setOperator before creation
    // could set just the window's own state.
    applyDimmed();
    applyThemeColours();
    applyDepthColours();
    _pDropTarget->registerWith(hwnd());
}

// Reads the scale first, since the children's places and the icons' sizes depend on it. A fresh
// background follows with the next paint.
void OperatorWindow::rescale()
{
    _scale = Controls::getUIScale(hwnd());
    moveControls(_specs, _scale);
    dropBackground();
    buildIcons();
}

// Marks the picture and keeps the bitmap, so calling it several times in a row costs one
// rendering. A bitmap that still has the right size is used again.
void OperatorWindow::dropBackground()
{
    _backgroundStale = BackgroundStale::whole;
}

// Makes the memory context hold the right picture, doing no more than the stale mark asks for.
// False means that there is nothing to draw from: an empty client area or a bitmap that could not
// be created.
bool OperatorWindow::ensureBackground(HDC compatible)
{
    const RECT client = getClientRect();
    const int w = client.right;
    const int h = client.bottom;
    if (w <= 0 || h <= 0)
        return false;
    // The grid may resize the window after laying it out: a background of another size is stale.
    // One of the same size is kept, so a window moved for a new algorithm redraws its edges alone.
    BITMAP rendered{};
    if (_memDc.bitmap() != nullptr)
        GetObject(_memDc.bitmap(), sizeof rendered, &rendered);
    // Without a bitmap the structure is all zeros and differs from the size wanted, so the first
    // call takes this path too.
    if (rendered.bmWidth != w || rendered.bmHeight != h) {
        _memDc.reset();
        _pBackgroundBits = nullptr;
        void* bits = nullptr;
        if (!_memDc.create32(compatible, w, h, &bits) || bits == nullptr) {
            _memDc.reset();
            return false;
        }
        _pBackgroundBits = static_cast<std::uint32_t*>(bits);
        // A new bitmap has no usable centre, so redrawing just the edges would not be enough.
        _backgroundStale = BackgroundStale::whole;
    }
    if (_backgroundStale == BackgroundStale::none)
        return true;
    const ColourTheme& t = theme();
    // Before a pair is chosen the member is -1, which would index the theme's table below its
    // start; pair 0 is used until then.
    const int pair = std::max(0, _backgroundPair);
    const std::vector<std::uint32_t>& gradient =
        _gradients.entry().gradient(w, h, t.colour(ThemeField::operatorBackground, pair, 0),
                                    t.colour(ThemeField::operatorBackground, pair, 1));
    // GDI may still hold drawing into this bitmap in its queue, so the queue is emptied before the
    // pixels are written directly.
    GdiFlush();
    // Without a container the band starts from the gradient too, so repeated moves blend nothing.
    if (_backgroundStale == BackgroundStale::whole || _pParentBackground == nullptr)
        std::copy(gradient.begin(), gradient.end(), _pBackgroundBits);
    // The container shows only along the edges, under the rounded corners.
    if (_pParentBackground != nullptr) {
        constexpr int band = s_operatorBackgroundBand;
        // Top and bottom take the full width, and the sides fill the height between them, so the
        // strips do not overlap. With a band of 8 in a 200 by 100 window, the sides run from y 8
        // to 92. In a window too low for that the sides come out empty and are skipped.
        const RECT edges[4] = {{0, 0, w, std::min(band, h)},
                               {0, std::max(0, h - band), w, h},
                               {0, band, std::min(band, w), h - band},
                               {std::max(0, w - band), band, w, h - band}};
        for (const RECT& r : edges)
            if (!IsRectEmpty(&r))
                _pParentBackground->drawBackground(this, &r, &_memDc);
        // The container's pixels have to be in the bitmap before the next step reads and writes it
        // directly.
        GdiFlush();
    }
    layOperatorBackground(_pBackgroundBits, gradient.data(), w, h, true);
    // Set last, after the picture is complete, so a failure on the way here leaves the mark in
    // place for the next try.
    _backgroundStale = BackgroundStale::none;
    return true;
}

void OperatorWindow::paint()
{
    // One composition of the window and its hundred controls: painted one by one, each paying
    // the window server for its own paint, a new layout took some 60 ms a window under Wine.
    _composedPaint.paint(hwnd(), [this](HDC dc, const RECT& client) {
        if (ensureBackground(dc))
            BitBlt(dc, 0, 0, client.right, client.bottom, _memDc.get(), 0, 0, SRCCOPY);
    });
}

// --- gestures --------------------------------------------------------------------------------

void OperatorWindow::onLeftPress(UINT flags)
{
    if (_pOperator == nullptr)
        return;
    // Ctrl and Shift together toggle the operator's locks, and the children are redrawn to show
    // them. With one of the keys or none, the press starts a drag, which another window's drop
    // target can take.
    if ((flags & MK_CONTROL) != 0 && (flags & MK_SHIFT) != 0) {
        toggleGroupLocks(*_pOperator);
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return;
    }
    startEnvelopeDrag(hwnd(), _pOperator->getIndex());
}

void OperatorWindow::onRightPress(UINT flags)
{
    if (_pOperator == nullptr)
        return;
    // The keys choose what is reset; with no matching combination there is no kind and nothing is
    // touched.
    const auto kind = operatorResetKind((flags & MK_CONTROL) != 0, (flags & MK_SHIFT) != 0);
    if (!kind)
        return;  // a plain right click does nothing
    const ParamChangeContext context = operatorResetContext();
    _pOperator->resetAll(*kind, &context);
}

void OperatorWindow::onMiddlePress(UINT flags)
{
    if (_pOperator == nullptr)
        return;
    // Drawn from the shared generator, so consecutive presses continue one random sequence. Shift
    // is passed on as an option of randomiseOperator.
    RandomSource source(&randomGenerator, 0.5f, 0.5f, RandomSource::s_noLimit);
    randomiseOperator(*_pOperator, source, (flags & MK_SHIFT) != 0);
}

LRESULT OperatorWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Holds key flags for the mouse button messages alone; elsewhere wParam means something else
    // and this value is not used.
    const UINT flags = static_cast<UINT>(wParam);
    switch (msg) {
    case WM_CREATE:
        // If the base class refuses creation, returning -1 makes the window's creation fail, and
        // none of the children are made.
        if (GroupListenerWnd::windowProc(msg, wParam, lParam) == -1)
            return -1;
        onCreate();
        return 0;
    case WM_DESTROY:
        // The bitmap goes with the window and the mark is set back to whole, so a window created
        // again later starts from a full rendering. The drop target is revoked while the window
        // handle is still valid.
        _memDc.reset();
        _pBackgroundBits = nullptr;
        _backgroundStale = BackgroundStale::whole;
        _composedPaint.release();
        _pDropTarget->revoke();
        return GroupListenerWnd::windowProc(msg, wParam, lParam);
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = GroupListenerWnd::windowProc(msg, wParam, lParam);
        // The grid moves its windows for an algorithm change with SWP_NOACTIVATE: only a change of
        // the editor's scale re-places the children.
        const UINT moveFlags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
        // Three cases: a resize without SWP_NOACTIVATE rescales everything; another move or resize
        // marks just the edges; a change of neither, such as one of order alone, leaves the
        // background be. A picture already marked whole is not lowered to edges.
        if ((moveFlags & (SWP_NOSIZE | SWP_NOACTIVATE)) == 0)
            rescale();
        else if ((moveFlags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) &&
                 _backgroundStale == BackgroundStale::none)
            _backgroundStale = BackgroundStale::edges;  // its corners show the container at the new place
        return result;
    }
    case WM_GETFONT: {
        const OperatorIcons* shared = icons();
        // Answers with the column labels' font, or with size 0 while the shared set does not exist
        // yet.
        return reinterpret_cast<LRESULT>(Controls::getFont(0, shared != nullptr ? shared->fontTenths[2] : 0));
    }
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(
            labelColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_PAINT:
        // The hook runs ahead of the painting, so what it changes in this window is already in the
        // picture drawn next.
        if (_beforePaint)
            _beforePaint();
        paint();
        return 0;
    case WM_SETCURSOR:
        // Children that do not handle this message pass it to their parent, so pointing at such a
        // control highlights the operator as well.
        if (_pEditor != nullptr)
            _pEditor->setHighlightedOperator(static_cast<std::int8_t>(_opIndex));
        return GroupListenerWnd::windowProc(msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        // The three buttons take the keyboard focus away from whichever control holds it before
        // the gesture starts.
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
    default:
        return GroupListenerWnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Editor
