#pragma once

#include "Parameters/ParamChangeContext.h"
#include "Parameters/ParameterBase.h"

#include <cstdint>
#include <optional>
#include <span>

class GroupParamT;
class RandomSource;

namespace Synth {
class OperatorParams;
}

// What the background of an operator window does, free of Windows: the colour pair it is painted
// with, the lock toggle, randomise and reset of a click, and the drop that copies a whole
// operator. The window only reads the keys and the dropped block and calls these, so each
// decision is tested natively on a real part.
namespace Editor {

// The index into the theme's four background pairs: carrier off, carrier on, modulator off,
// modulator on. A depth not known yet (255) counts as a modulator.
int operatorBackgroundPair(int depth, bool dimmed);

// Ctrl+Shift+click: unlocks the whole group when more than half of its own parameters are
// locked, and locks it all otherwise.
void toggleGroupLocks(GroupParamT& group);

// A right click resets to the zero values with Ctrl and Shift, the initial values with Shift,
// the default values with Ctrl; without either it does nothing.
std::optional<ParameterBase::ResetKind> operatorResetKind(bool bCtrl, bool bShift);
ParamChangeContext operatorResetContext();
// A middle click randomises the operator: each parameter with probability one half by half its
// range, passing over locks only while Shift is held.
ParamChangeContext operatorRandomiseContext(bool bShift);
void randomiseOperator(Synth::OperatorParams& target, RandomSource& source, bool bShift);

// The operator an operator drop copies from: only a drop with the link effect, and only a block
// that is the drag's own (four bytes naming an operator 0..5); else -1.
int operatorDropSource(std::span<const std::uint8_t> block, std::uint32_t effect);
ParamChangeContext operatorCopyContext(bool bShift);

enum class OperatorDropResult : std::uint8_t
{
    Refused,  // not a drag of an operator of this part: the drop reports failure
    Own,      // the target's own operator: nothing to copy, but the drop is handled
    Copied,
};
OperatorDropResult dropOperator(Synth::OperatorParams& target, std::span<const std::uint8_t> block,
                                std::uint32_t effect, bool bShift);

}  // namespace Editor
