#pragma once

#include "SIMD/BitVectorT.h"
#include "synth/modulation/ModValueRecord.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Synth {

// The part's table of sounding keys: the key of the part's last delivered note, and for every key
// that holds a voice one of up to 64 slots carrying that key's polyphonic pressure. The per-note
// values of the part and of its notes name it as their owner.
class NoteSlotTable
{
public:
    static constexpr std::uint8_t s_noKey = 255;
    static constexpr int s_maxSlots = 64;

    // A table whose pressure readers see no oversampling (tests and detached parts).
    NoteSlotTable();
    // `oversamplingFactor` is the part's rate record's factor; the table must not outlive it.
    explicit NoteSlotTable(const std::uint8_t& oversamplingFactor);

    // The key of the part's last delivered note; 255 = none.
    std::uint8_t getCurrentKey() const { return _currentKey; }
    void setCurrentKey(std::uint8_t key) { _currentKey = key; }

    // The pressure record of the slot that `key` holds, or null when the key has no slot (and so
    // no pressure). Kernels call it, so it is out of line.
    const ModValueRecord* findKeyPressure(std::uint8_t key) const;
    // The slot of `key`, -1 when it has none.
    int findSlot(std::uint8_t key) const { return _slotOfKey[key]; }

    // A key starts sounding: it takes the lowest free slot, or none when every slot is taken (its
    // pressure is then not recorded).
    void addKey(std::uint8_t key);
    // A key stopped sounding: its slot is free again.
    void removeKey(std::uint8_t key);
    // Polyphonic pressure 0..127 for `key`, recorded only while some routing reads it; the key's
    // value glides to it at 0.001 per frame. A key that finds no slot is ignored.
    void setPressure(std::uint8_t key, std::uint8_t value);
    // A modulation routing starts (add) or stops reading the pressure, per sample (pos 0) or per
    // step (pos 1).
    void changePressureUse(bool add, int pos);
    bool isPressureUsed() const { return _useCount != 0; }
    int getPressureUseCount(int pos) const { return pos == 0 ? _useCount : _stepUseCount; }

    // The pressure of `key` as a routing reads it, in the build named by the suffix (4 floats into
    // pOut in the SSE build, 8 in the others): the step-level vector when bStepLevel is set and
    // the part oversamples, else the key's value, either with the polarity (0 bipolar, 1
    // monopolar, any other rectified); a key without a slot reads 0, with the polarity too.
    void getPressureSSE(std::uint8_t key, int polarity, bool bStepLevel, float* pOut) const;
    void getPressureAVX(std::uint8_t key, int polarity, bool bStepLevel, float* pOut) const;
    void getPressureAVX2(std::uint8_t key, int polarity, bool bStepLevel, float* pOut) const;

    // Whether any key holds a slot.
    bool hasNotes() const { return _slotCount != 0 && _freeSlots.count() != _slotCount; }
    // One oversampled sub-step w (0 .. factor - 1) of the part render, in the build named by the
    // suffix: every occupied slot's pressure glides on; while some routing reads the pressure per
    // step and the part oversamples, the current key's frames that fall on host frames go into
    // the step-level vector.
    void smoothPressureSSE(int subStep);
    void smoothPressureAVX(int subStep);
    void smoothPressureAVX2(int subStep);

    // One slot per voice, at most 64. The records of all 64 slots live as long as the table, so a
    // reader that found a key's record never finds it freed or moved by a change of the count.
    void resize(int count);
    // Every key leaves its slot.
    void reset();

    int getSlotCount() const { return _slotCount; }
    // The pressure record of a slot, for the render to step.
    ModValueRecord& getSlotPressure(int slot) { return _slots[slot].pressure; }
    // The step-level pressure vector (8 floats), read in place of a key's value by routings that
    // want it once per step while the part oversamples.
    const float* getStepPressure() const { return _stepPressure; }

private:
    struct Slot
    {
        std::uint8_t key;
        ModValueRecord pressure;
    };

    int allocateSlot(std::uint8_t key);
    template <void (ModValueRecord::*StepT)(int), void (*PickT)(int, int, const float*, float*)>
    void smoothPressure(int subStep);

    const std::uint8_t* _pOversamplingFactor;
    // All 64 slots, made at construction; the first _slotCount are in use.
    std::vector<Slot> _slots;
    BitVectorT<std::uint64_t> _freeSlots;
    std::uint8_t _slotCount = 0;
    // Key to slot, -1 for none: a direct table, so that no key change ever allocates on the audio
    // thread.
    std::array<std::int8_t, 256> _slotOfKey;
    std::int32_t _useCount = 0;
    std::int32_t _stepUseCount = 0;
    std::uint8_t _currentKey = s_noKey;
    alignas(32) float _stepPressure[8] = {};
};

}  // namespace Synth
