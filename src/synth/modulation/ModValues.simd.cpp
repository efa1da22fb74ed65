// The per-note and per-part modulation values of one build: the ramps' glide into their lane
// vectors at every step, and the reads of the records and of a voice's note values.

#include "records/ModValueLanes.h"
#include "render/smoothing/SmoothLanes.h"
#include "synth/modulation/ModSourceValues.h"
#include "synth/modulation/ModValueRecord.h"
#include "synth/modulation/RampRecord.h"
#include "synth/part/NoteSlotTable.h"
#include "synth/part/PartNoteValues.h"
#include "synth/voice/Note.h"
#include "synth/voice/NoteSourceLanes.h"

namespace Synth {

using SIMD_NS::Floats;
using SIMD_NS::kLanes;

void RampRecord::SIMD_NAME(step)(float* pVector, bool bSettle)
{
    if (_start != _end) {
        SIMD_NS::rampToward(_start, _end).store(pVector);
        _start = pVector[kLanes - 1];
        _bConstant = 0;
    } else if (_bConstant == 0) {
        Floats::broadcast(_start).store(pVector);
        if (bSettle)
            _bConstant = 1;
    }
}

void ModValueRecord::SIMD_NAME(step)(int subStep)
{
    const int factor = *_pOversamplingFactor;
    // An oversampled step marks the value constant only when its last sub-step finds it arrived,
    // so every sub-step of that host step wrote the same value.
    _ramp.SIMD_NAME(step)(_values, subStep >= factor - 1);
    if (_useCounts[s_perStep] <= 0 || factor <= 1)
        return;
    SIMD_NS::pickHostRate(factor, subStep, _values, _values + 8);
}

void ModValueRecord::SIMD_NAME(getValue)(int polarity, bool bStepLevel, float* pOut) const
{
    const float* pVector = bStepLevel && *_pOversamplingFactor != 1 ? _values + 8 : _values;
    SIMD_NS::applyPolarity(Floats::load(pVector), polarity).storeUnaligned(pOut);
}

void ModSourceValues::SIMD_NAME(step)()
{
    if (_bSettled != 0)
        return;
    bool bSettled = true;
    for (int i = 0; i < 4; ++i) {
        _ramps[i].SIMD_NAME(step)(_vectors + 8 * i, true);
        bSettled = bSettled && _ramps[i].isConstant();
    }
    _bSettled = bSettled ? 1 : 0;
}

void PartNoteValues::SIMD_NAME(step)(int subStep)
{
    for (ModValueRecord& record : _records)
        if (!record.isSteady())
            record.SIMD_NAME(step)(subStep);
}

void NoteSlotTable::SIMD_NAME(getPressure)(std::uint8_t key, int polarity, bool bStepLevel, float* pOut) const
{
    if (bStepLevel && *_pOversamplingFactor != 1) {
        // With the polarity, like every other value: a routing reads the same kind of value
        // whether or not the part oversamples.
        SIMD_NS::applyPolarity(Floats::load(_stepPressure), polarity).storeUnaligned(pOut);
        return;
    }
    const ModValueRecord* pPressure = findKeyPressure(key);
    if (pPressure == nullptr) {
        // A key without a slot has no pressure: 0, which a monopolar routing reads as its middle.
        SIMD_NS::applyPolarity(Floats::zero(), polarity).storeUnaligned(pOut);
        return;
    }
    pPressure->SIMD_NAME(getValue)(polarity, false, pOut);
}

void Note::SIMD_NAME(getSourceValue)(int sourceId, int polarity, bool /*bStepLevel*/, float* pOut) const
{
    SIMD_NS::noteSourceValue(*this, sourceId, polarity).storeUnaligned(pOut);
}

}  // namespace Synth
