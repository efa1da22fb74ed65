#pragma once

#include "common/RelaxedValue.h"

#include <cstdint>

namespace Synth {

struct PartData;

// The level a part's output is multiplied by: its "Output Level", or 0 while "Mute" is on, never
// jumping but moving toward a new value by at most 0.001 per frame, so a change makes no click.
class OutputLevelRamp
{
public:
    // Reads the part's "Output Level" and "Mute" (which outlive the ramp) and starts settled at
    // the level they give.
    explicit OutputLevelRamp(const PartData& part);

    // The levels of one step's frames, in the build named by the suffix (4 floats at pOut in the
    // SSE build, 8 in the others). The target is taken from the parameters anew; while the current
    // level differs from it, frame k moves it by 0.001 x (k + 1), never past it, and the last frame
    // becomes the current level.
    void nextSSE(float* pOut);
    void nextAVX(float* pOut);
    void nextAVX2(float* pOut);

    // The part's silent test, once or twice a step: while "Mute" is on the target is 0, and the
    // level counts as settled only when it stood settled at 0 already. Answers whether the part is
    // silent (muted, and faded out to 0).
    bool testSilent();
    // Whether "Mute" is on, whatever the level has faded to: a muted part starts no note.
    bool isMuted() const { return _pMute->load() != 0; }

    // Jumps to the target at once (nothing playing to click).
    void settle();

    float getCurrent() const { return _current; }
    // Whether the last step found the level at its target.
    bool isSettled() const { return _bSettled != 0; }

private:
    // 0 while muted, else the level; stored as the target.
    float takeTarget();

    const RelaxedValue<float>* _pLevel;
    const RelaxedValue<std::uint8_t>* _pMute;
    float _current;
    float _target;
    std::uint8_t _bSettled = 1;
};

}  // namespace Synth
