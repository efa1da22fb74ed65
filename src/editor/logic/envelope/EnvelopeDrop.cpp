/*
 * Decides what an envelope drop answers, shows and copies. The kind of the target gives the
 * effect, the effect gives the cursor, and the dropped block gives the source operator, whose
 * index then goes to the copy together with a change context built from the kind and Shift.
 */
#include "editor/logic/envelope/EnvelopeDrop.h"

#include "synth/params/groups/EnvelopeGroup.h"

#include <cstring>

namespace Editor {

std::uint32_t envelopeDropEffect(EnvelopeDropKind kind)
{
    switch (kind) {
    case EnvelopeDropKind::Envelope:
        return s_dropCopy;
    case EnvelopeDropKind::EnvelopeAndScaling:
        return s_dropMove;
    case EnvelopeDropKind::Operator:
        return s_dropLink;
    }
    return s_dropNone;
}

int envelopeDragCursor(std::uint32_t effect)
{
    switch (effect) {
    case s_dropCopy:
        return 203;
    case s_dropMove:
        return 205;
    case s_dropLink:
        return 204;
    default:
        return 206;
    }
}

int droppedOperatorIndex(std::span<const std::uint8_t> block)
{
    // The exact size is checked before the copy, so memcpy reads only bytes of the block; it also
    // puts no alignment demand on them. An index of 5 is returned, 6 becomes -1.
    if (block.size() != s_envelopeDragBytes)
        return -1;
    std::int32_t index = -1;
    std::memcpy(&index, block.data(), sizeof index);
    return index >= 0 && index < s_operatorsPerPart ? index : -1;
}

ParamChangeContext envelopeCopyContext(EnvelopeDropKind kind, bool bShift)
{
    return ParamChangeContext::editorAction(ParamChangeContext::Reason::EnvelopeGraphEdit,
                                            kind == EnvelopeDropKind::Envelope
                                                ? ParamChangeContext::Scope::InGroupOperation
                                                : ParamChangeContext::Scope::EnvelopePoints,
                                            bShift);
}

void copyDroppedEnvelope(Synth::EnvelopeGroup& target, EnvelopeDropKind kind, int fromOperator, bool bShift)
{
    // The -1 of a rejected block ends here, and a modulation envelope takes no drop.
    if (fromOperator < 0 || fromOperator >= s_operatorsPerPart || target.isModEnv())
        return;
    const ParamChangeContext context = envelopeCopyContext(kind, bShift);
    // An operator drop matches neither branch, so it copies nothing.
    if (kind == EnvelopeDropKind::Envelope)
        target.copyCoreFrom(fromOperator, &context);
    else if (kind == EnvelopeDropKind::EnvelopeAndScaling)
        target.copyFrom(fromOperator, &context);
}

}  // namespace Editor
