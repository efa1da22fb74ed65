/*
 * Turns clicks and drops on an operator's background into operations on its parameter group. Keys
 * and the dropped block are first reduced to a decision (a reset kind, a source index or a lock
 * state), and randomise and copy then run with a change context built here. The reset functions
 * only supply the kind and the context; the caller performs the reset.
 */
#include "editor/logic/operator/OperatorGestures.h"

#include "Parameters/GroupParamT.h"
#include "Parameters/RandomSource.h"
#include "editor/logic/DropEffects.h"
#include "editor/logic/envelope/EnvelopeDrop.h"
#include "synth/params/groups/OperatorParams.h"

namespace Editor {

namespace {

// The single place where the contexts of reset, randomise and copy are built, so they differ only
// in reason and lock handling.
ParamChangeContext groupContext(ParamChangeContext::Reason reason, bool bIgnoreLock)
{
    return {ParamChangeContext::Origin::Editor,        false,       reason,
            ParamChangeContext::Scope::EnvelopePoints, bIgnoreLock, true,
            ParamChangeContext::Gesture::Single,       false,       {UpdateContext::Type::ValueChange, true}};
}

}  // namespace

int operatorBackgroundPair(int depth, bool dimmed)
{
    return (depth == 0 ? 0 : 2) + (dimmed ? 0 : 1);
}

void toggleGroupLocks(GroupParamT& group)
{
    group.setLockedAll(!group.isMostlyLocked());
}

std::optional<ParameterBase::ResetKind> operatorResetKind(bool bCtrl, bool bShift)
{
    // Both keys are tested first; otherwise the Shift branch would take Ctrl+Shift and give
    // Initial.
    if (bCtrl && bShift)
        return ParameterBase::ResetKind::Zero;
    if (bShift)
        return ParameterBase::ResetKind::Initial;
    if (bCtrl)
        return ParameterBase::ResetKind::Default;
    return std::nullopt;
}

ParamChangeContext operatorResetContext()
{
    // Unlike randomise and copy, a reset takes no key state here: bIgnoreLock stays false even
    // when Shift chose the reset kind.
    return groupContext(ParamChangeContext::Reason::Revert, false);
}

ParamChangeContext operatorRandomiseContext(bool bShift)
{
    return groupContext(ParamChangeContext::Reason::PartRandomise, bShift);
}

void randomiseOperator(Synth::OperatorParams& target, RandomSource& source, bool bShift)
{
    const ParamChangeContext context = operatorRandomiseContext(bShift);
    target.randomiseAll(source, &context);
}

int operatorDropSource(std::span<const std::uint8_t> block, std::uint32_t effect)
{
    // Without the link bit the block is not even read.
    if ((effect & s_dropLink) == 0)
        return -1;
    return droppedOperatorIndex(block);
}

ParamChangeContext operatorCopyContext(bool bShift)
{
    return groupContext(ParamChangeContext::Reason::EnvelopeGraphEdit, bShift);
}

OperatorDropResult dropOperator(Synth::OperatorParams& target, std::span<const std::uint8_t> block,
                                std::uint32_t effect, bool bShift)
{
    const int from = operatorDropSource(block, effect);
    if (from < 0)
        return OperatorDropResult::Refused;
    // Tested before the copy, so an operator dropped on itself changes no parameter and still
    // differs from a refused drop.
    if (from == target.getIndex())
        return OperatorDropResult::Own;
    const ParamChangeContext context = operatorCopyContext(bShift);
    target.copyFrom(from, &context);
    return OperatorDropResult::Copied;
}

}  // namespace Editor
