/*
 * Gives the five parameters of one keyboard scaling their defaults and ties each to a field of the
 * group's value block. The kind sets the name suffix and the right side's default amount and
 * curve. Copying goes through normalised values.
 */
#include "synth/params/groups/KeyScalingGroup.h"

#include "Parameters/ValueText.h"

namespace Synth {

namespace {

const char* const s_curves[2] = {"Lin", "Exp"};

FloatParamSpec amount(float init)
{
    return FloatParamSpec{init, -1.0f, 1.0f, 1.0f, 100, -100, &ValueText::percent};
}

float rightInit(KeyScalingGroup::Kind kind, bool bNeutral)
{
    // Neutral clears only the amount: a neutral Amp group still starts with the exponential right
    // curve.
    if (bNeutral)
        return 0.0f;
    return kind == KeyScalingGroup::Kind::Rate ? 0.2f : -0.5f;
}

}  // namespace

KeyScalingGroup::KeyScalingGroup(GroupParamT* pParent, const std::string& envelopeName, Kind kind,
                                 bool bNeutral)
    : GroupParamT(pParent, envelopeName + (kind == Kind::Rate ? " KeyRateScale" : " KeyAmpScale"),
                  {&breakpoint, &left, &right, &slopeLeft, &slopeRight}),
      _kind(kind), breakpoint(this, "Breakpoint", 60, {&_values.breakpoint}),
      left(this, "L", amount(0.0f), {&_values.left}),
      right(this, "R", amount(rightInit(kind, bNeutral)), {&_values.right}),
      slopeLeft(this, "Slope L", ChoiceParamSpec{0, s_curves}, {&_values.slopeLeft}),
      slopeRight(this, "Slope R", ChoiceParamSpec{kind == Kind::Amp ? 1 : 0, s_curves}, {&_values.slopeRight})
{}

void KeyScalingGroup::copyFrom(const KeyScalingGroup& other, const ParamChangeContext* pContext)
{
    const auto& mine = getParams();
    const auto& theirs = other.getParams();
    // Index i means the same parameter in both groups because one constructor builds both lists; a
    // parameter appended to this group alone would make the loop read past the other list.
    for (std::size_t i = 0; i < mine.size(); ++i)
        mine[i]->setNormalised(theirs[i]->getNormValue(), pContext);
}

}  // namespace Synth
