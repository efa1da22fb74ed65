/*
 * Fills 128-entry tables from a function and supplies two curves for it.
 */
#include "render/KeyboardTables.h"

#include "common/Assert.h"

#include <cmath>

namespace Synth {

void buildMidiValueTable(float* pTable, MidiValueFn fn)
{
    SOLVANE_ASSERT(pTable != nullptr && fn != nullptr);
    for (int v = 0; v < 128; ++v)
        pTable[v] = fn(v);
}

float midiToBipolar(int value)
{
    // The factor is 1 / 63.5, so 64 gives about 0.0079.
    return (static_cast<float>(value) - 63.5f) * 0.015748031f;
}

float midiToSignedSquare(int value)
{
    const float x = midiToBipolar(value);
    // One factor keeps its sign: -0.5 gives -0.25.
    return std::fabs(x) * x;
}

}  // namespace Synth
