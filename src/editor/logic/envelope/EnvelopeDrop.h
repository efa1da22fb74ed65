#pragma once

#include "Parameters/ParamChangeContext.h"
#include "editor/logic/DropEffects.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace Synth {
class EnvelopeGroup;
}

// The decisions of the envelope drag and drop between the six operators of a part: what a drop
// target answers and copies, which cursor the drag shows for an answer, and which dragged blocks
// a drop accepts. The drag carries only the source operator's index as a four-byte integer in the
// editor's private clipboard format; the target decides what is copied. Portable (the effects
// are OLE's DROPEFFECT values), so it is tested natively.
namespace Editor {

// What a drop copies into the target operator.
enum class EnvelopeDropKind : std::uint8_t
{
    Envelope,            // onto a graph: the envelope's own parameters
    EnvelopeAndScaling,  // onto a panel outside its graph: the envelope with its keyboard scaling
    Operator,            // onto an operator window outside its panel: the whole operator
};

// The effect a target of the kind answers, whatever the keys, the point or the data.
std::uint32_t envelopeDropEffect(EnvelopeDropKind kind);
// The cursor resource the drag shows for the effect a target answered: 203 envelope, 205 envelope
// and scaling, 204 operator, 206 for any other answer.
int envelopeDragCursor(std::uint32_t effect);

// The size of the dragged block: one 32-bit operator index.
constexpr std::size_t s_envelopeDragBytes = 4;
constexpr int s_operatorsPerPart = 6;

// The operator a dropped block names, or -1 when the block is not the drag's own: a block of any
// other size, or an index outside 0..5 (data of another source in the same private format).
int droppedOperatorIndex(std::span<const std::uint8_t> block);

// The context of a drop's copy: an envelope-graph edit of the editor, as a group operation for
// the envelope alone and as one over the envelope's points with its scaling; locked parameters
// of the target are overwritten only while Shift is held.
ParamChangeContext envelopeCopyContext(EnvelopeDropKind kind, bool bShift);

// Copies the envelope of operator fromOperator of the same part into target as a drop of the
// kind does (the envelope alone, or with its keyboard scaling); a drop from the target's own
// operator, an index outside the part or an operator drop changes nothing here.
void copyDroppedEnvelope(Synth::EnvelopeGroup& target, EnvelopeDropKind kind, int fromOperator, bool bShift);

}  // namespace Editor
