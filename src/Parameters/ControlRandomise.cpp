/*
 * Turns the modifier keys of one click into a random source and a change context, then passes both
 * to the parameter or, with Ctrl, to its multi-group's block.
 */
#include "Parameters/ControlRandomise.h"

#include "Parameters/ParamBlock.h"
#include "Parameters/ParameterBase.h"

namespace ControlRandomise {

RandomSource makeSource(ModifierKeys keys)
{
    return RandomSource(&RandomSource::standardGenerator, keys.bAlt ? 0.5f : 1.0f, 0.5f, RandomSource::s_noLimit);
}

ParamChangeContext makeContext(ModifierKeys keys, bool bMultiGroup)
{
    using Scope = ParamChangeContext::Scope;
    ParamChangeContext c = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    if (bMultiGroup) {
        c.scope = keys.bAlt ? Scope::WholeBlock : Scope::EachOfMultiGroup;
        c.bIgnoreLock = keys.bShift;
    } else {
        c.scope = keys.bAlt ? Scope::WholeBlock : Scope::Single;
        // Alt with Shift gives !(true && false), so locks are ignored; Alt alone gives !(true &&
        // true), so they hold.
        c.bIgnoreLock = !(keys.bAlt && !keys.bShift);
    }
    return c;
}

void randomise(ParameterBase& param, ModifierKeys keys)
{
    RandomSource source = makeSource(keys);
    if (keys.bCtrl && param.isInMultiGroup()) {
        // A null block falls through to the parameter's own path, as if Ctrl were not held.
        if (ParamBlock* pMulti = param.getMultiGroup()) {
            const ParamChangeContext c = makeContext(keys, true);
            pMulti->randomiseAll(source, &c);
            return;
        }
    }
    const ParamChangeContext c = makeContext(keys, false);
    param.randomise(source, &c);
}

}  // namespace ControlRandomise
