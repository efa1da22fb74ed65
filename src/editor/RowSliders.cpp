/*
 * Colours the sliders of modulation rows by the source each row listens to. A theme change or an
 * update of the bound amount goes through recolour, which asks the derived class for the source
 * number, turns it into four theme colours, and sets the text either from the fourth of them or
 * through applySourceColour. Without a bound parameter, or for a source that has no colour group,
 * the present colours stay.
 */
#include "editor/RowSliders.h"

#include "editor/logic/SourceColours.h"
#include "synth/params/values/ModMatrixValueParams.h"
#include "synth/params/values/ModRangeAmountParam.h"

#include <optional>

namespace Editor {

namespace {

constexpr COLORREF keep = Controls::SliderAndText::keepColour;
// Answered for an unbound slider as well as for a parameter of another type, since dynamic_cast
// gives null for both. It lies outside the source numbers -1 to 17.
constexpr std::int8_t s_noCode = -128;

}  // namespace

void SourceRowSlider::onThemeChanged()
{
    recolour(false);
    // recolour returns early when the source has no colour group and then does not reach its own
    // refreshLockLook, so the new theme's lock colour is read here too.
    refreshLockLook();
}

void SourceRowSlider::update(UpdateContext uc)
{
    if (_pParam == nullptr)
        return;
    // Recolouring comes first, so that whatever the template's update draws already has the new
    // source's colours.
    recolour(uc.bInval);
    ParamCtrlSlider::update(uc);
}

void SourceRowSlider::refreshLockLook()
{
    _lockColour = theme().colour(ThemeField::lockColour);
    if (_pParam != nullptr)
        showLock({UpdateContext::Type::Refresh, false}, _pParam);
}

void SourceRowSlider::recolour(bool bRepaint)
{
    if (_pParam == nullptr)
        return;
    const ColourTheme& t = theme();
    const std::optional<SourceColourGroup> group =
        sourceColourGroup(getSourceCode(), t.integer(ThemeField::unisonAccentIndex));
    if (!group)
        return;
    COLORREF colours[4];
    for (int k = 0; k < 4; ++k)
        colours[k] = group->kind == SourceColourGroup::Kind::NoSource
                         ? t.colour(ThemeField::noSourceColours, k)
                         : t.colour(ThemeField::accentGroup, group->accent, k);
    setColours(keep, keep, colours[0], colours[1], colours[2], keep);
    if (_bSourceTextColour)
        setTextColour(colours[3]);
    else
        applySourceColour();
    refreshLockLook();
    if (bRepaint && hwnd() != nullptr)
        invalidate(true);
}

std::int8_t ModRowSlider::getSourceCode() const
{
    const auto* amount = dynamic_cast<const Synth::ModAmountParam*>(_pParam);
    return amount != nullptr ? amount->getSourceId() : s_noCode;
}

void OpRowSlider::setSource(const std::uint8_t gridLayout[3], std::uint8_t depth)
{
    _gridLayout = {gridLayout[0], gridLayout[1], gridLayout[2]};
    _depth = depth;
    applySourceColour();
}

std::int8_t OpRowSlider::getSourceCode() const
{
    const auto* amount = dynamic_cast<const Synth::ModRangeAmountParam*>(_pParam);
    return amount != nullptr ? amount->getSourceId() : s_noCode;
}

void OpRowSlider::applySourceColour()
{
    if (_pParam == nullptr || _gridLayout.columns == 0 || _depth == s_noDepth)
        return;
    const ColourTheme& t = theme();
    const RowTextColourChoice choice = rowTextColourChoice(
        getSourceCode(), t.integer(ThemeField::unisonAccentIndex),
        t.integer(ThemeField::noSourceTextColourUsed) != 0, _gridLayout.layoutIndex, _depth);
    switch (choice.kind) {
    case RowTextColourChoice::Kind::Table:
        setTextColour(
            t.colour(ThemeField::rowSourceTextColours, choice.colourClass, choice.layout, choice.role));
        break;
    case RowTextColourChoice::Kind::NoSource:
        setTextColour(t.operatorRowNoSourceText[static_cast<std::size_t>(choice.role)]);
        break;
    case RowTextColourChoice::Kind::Black:
        setTextColour(0x000000);
        break;
    }
}

}  // namespace Editor
