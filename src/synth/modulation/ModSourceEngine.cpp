/*
 * Keeps the state that modulators share: the output block, the use counts and the access to the
 * amplitude-scaling rows. A trigger optionally restarts the modulator and then recomputes its
 * settings. Routings announce themselves through addUse, and isStepShared combines their per-step
 * count with the rate record's factor. The evaluation calls getScalingRows when it first scales a
 * step's output.
 */
#include "synth/modulation/ModSourceEngine.h"

#include "SIMD/CpuFeatures.h"
#include "common/Assert.h"
#include "render/oversampling/OversamplingFilterCache.h"
#include "synth/params/groups/AmpScalingBlock.h"

#include <cstring>

namespace Synth {

ModSourceEngine::ModSourceEngine(ModProvider& provider, AmpScalingBlock& ampScaling,
                                 const OversamplingFilterCache& rateRecord, bool bPerVoice, Kind kind,
                                 std::int32_t level)
    : _provider(provider), _ampScaling(ampScaling), _rateRecord(rateRecord), _bPerVoice(bPerVoice ? 1 : 0),
      _kind(kind), _level(level)
{
    // The vector loads of the kernels need the block on a 32-byte boundary.
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(_block) % 32 == 0);
}

std::int32_t ModSourceEngine::getLevel() const
{
    return _level != 0 ? _level : CpuFeatures::get(0).level;
}

void ModSourceEngine::clearOutput()
{
    // A voice's block holds the raw and scaled vectors, the part's the step-level one as well.
    std::memset(_block, 0, sizeof(float) * (_bPerVoice != 0 ? 16 : 24));
}

void ModSourceEngine::trigger(const Note& /*note*/, bool bRestart, bool bContinue)
{
    // The settings are applied after the restart, so they act on the state it leaves; without a
    // restart they are still recomputed in full.
    if (bRestart)
        restart(bContinue);
    applySettings(63);
}

void ModSourceEngine::addUse(bool bAdd, int pos)
{
    if (_bPerVoice != 0)
        return;
    SOLVANE_ASSERT(pos == s_perSample || pos == s_perStep);
    _useCounts[pos] += bAdd ? 1 : -1;
}

int ModSourceEngine::useCount(int pos) const
{
    if (_bPerVoice != 0)
        return 0;
    SOLVANE_ASSERT(pos == s_perSample || pos == s_perStep);
    return _useCounts[pos];
}

bool ModSourceEngine::isStepShared() const
{
    // At factor 1 the per-sample vector already runs at the host rate, so one per-step routing
    // gives true at factor 4 but false at factor 1.
    return _bPerVoice == 0 && _useCounts[s_perStep] > 0 && _rateRecord.getFactor() != 1;
}

int ModSourceEngine::getScalingRows(ScalingRow* pRows) const
{
    const int count = _ampScaling.getPairCount();
    int n = 0;
    // The bound of 2 matches the two-element array that evaluate passes in; writing more rows
    // would run past it.
    for (int i = 0; i < count && i < 2; ++i) {
        const AmpScalingBlock::RoutePair pair = _ampScaling.getPair(i);
        const float amount =
            pair.row == 0 ? _ampScaling.mwAmpScale.getValue() : _ampScaling.ampScaleAmt.getValue();
        pRows[n++] = ScalingRow{pair.source, amount};
    }
    return n;
}

}  // namespace Synth
