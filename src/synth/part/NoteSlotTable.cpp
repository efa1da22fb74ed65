/*
 * Gives sounding keys a slot whose pressure record glides toward the last pressure received, and
 * steps those records during the render. Three structures must agree: _slotOfKey leads from key to
 * slot, Slot::key leads back, and a set bit in _freeSlots marks a slot that is in use but holds no
 * key. Construction leaves the slot count at 0, so resize has to raise it before a key can get a
 * slot. The use counts kept by changePressureUse decide whether setPressure records anything.
 */
#include "synth/part/NoteSlotTable.h"

#include "common/Assert.h"
#include "render/smoothing/SmoothHostRate.h"

#include <algorithm>

namespace Synth {

namespace {
// A table keeps a pointer to its factor, so the default one needs static storage.
const std::uint8_t s_noOversampling = 1;
}

NoteSlotTable::NoteSlotTable() : NoteSlotTable(s_noOversampling) {}

NoteSlotTable::NoteSlotTable(const std::uint8_t& oversamplingFactor)
    : _pOversamplingFactor(&oversamplingFactor)
{
    _slots.reserve(s_maxSlots);
    for (int slot = 0; slot < s_maxSlots; ++slot)
        _slots.push_back(Slot{s_noKey, ModValueRecord(oversamplingFactor)});
    _slotOfKey.fill(-1);
}

const ModValueRecord* NoteSlotTable::findKeyPressure(std::uint8_t key) const
{
    const int slot = _slotOfKey[key];
    return slot < 0 ? nullptr : &_slots[slot].pressure;
}

// Expects a key without a slot: for a key that already has one, the old slot would stay marked as
// taken with no key leading to it. Returns -1 when no slot is free.
int NoteSlotTable::allocateSlot(std::uint8_t key)
{
    if (_freeSlots.count() == 0)
        return -1;
    const int slot = _freeSlots.front();
    _slotOfKey[key] = static_cast<std::int8_t>(slot);
    _slots[slot].key = key;
    // front() returned a set bit, so the flip clears it and the slot counts as taken.
    _freeSlots.flip(slot);
    return slot;
}

void NoteSlotTable::addKey(std::uint8_t key)
{
    if (_slotOfKey[key] < 0)
        allocateSlot(key);
}

void NoteSlotTable::removeKey(std::uint8_t key)
{
    const int slot = _slotOfKey[key];
    if (slot >= 0 && slot < _slotCount) {
        _slots[slot].key = s_noKey;
        _freeSlots.set(slot);
        _slotOfKey[key] = -1;
    }
    // This also applies to a key without a slot, since setCurrentKey does not require one.
    if (key == _currentKey)
        _currentKey = s_noKey;
}

void NoteSlotTable::setPressure(std::uint8_t key, std::uint8_t value)
{
    if (_useCount == 0)
        return;
    int slot = _slotOfKey[key];
    // Pressure may arrive before addKey; the slot claimed here is then the one addKey finds and
    // keeps.
    if (slot < 0)
        slot = allocateSlot(key);
    // Every slot is taken by other keys: this key's pressure has nowhere to go.
    if (slot < 0)
        return;
    // Maps 0..127 onto -1..1: 0 gives -1, 127 gives 1 and 64 gives about 0.008, as no integer
    // lands on the centre of 63.5.
    _slots[slot].pressure.setTarget((static_cast<float>(value) - 63.5f) * 0.015748031f);
}

template <void (ModValueRecord::*StepT)(int), void (*PickT)(int, int, const float*, float*)>
void NoteSlotTable::smoothPressure(int subStep)
{
    if (!hasNotes())
        return;
    // The slots in use that hold a key: one slot for one held note, not a walk of all 64.
    const std::uint64_t inUse = _slotCount == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << _slotCount) - 1;
    // With four slots in use and free bits 1010, this visits slots 0 and 2. The mask drops the
    // bits above the slot count, which the inversion would otherwise set.
    for (const int i : BitVectorT<std::uint64_t>(~_freeSlots.word() & inUse))
        if (ModValueRecord& pressure = _slots[static_cast<std::size_t>(i)].pressure; !pressure.isSteady())
            (pressure.*StepT)(subStep);
    // The per-step readers read the current key only; the slots' records pick their own.
    if (_stepUseCount <= 0 || *_pOversamplingFactor == 1 || _currentKey == s_noKey)
        return;
    // The current key can lack a slot when all were taken; the step vector then keeps its previous
    // contents.
    const int slot = _slotOfKey[_currentKey];
    if (slot >= 0)
        PickT(*_pOversamplingFactor, subStep, _slots[slot].pressure.getVector(0), _stepPressure);
}

void NoteSlotTable::smoothPressureSSE(int subStep)
{
    smoothPressure<&ModValueRecord::stepSSE, &pickHostRateSSE>(subStep);
}

void NoteSlotTable::smoothPressureAVX(int subStep)
{
    smoothPressure<&ModValueRecord::stepAVX, &pickHostRateAVX>(subStep);
}

void NoteSlotTable::smoothPressureAVX2(int subStep)
{
    smoothPressure<&ModValueRecord::stepAVX2, &pickHostRateAVX2>(subStep);
}

void NoteSlotTable::changePressureUse(bool add, int pos)
{
    const int delta = add ? 1 : -1;
    // A per-step routing counts in both totals, so _useCount covers every routing and setPressure
    // need only test that one. A removal must pass the same pos as its addition, or the counts
    // drift apart.
    _useCount += delta;
    for (int slot = 0; slot < _slotCount; ++slot)
        _slots[static_cast<std::size_t>(slot)].pressure.changeUse(add, ModValueRecord::s_perSample);
    if (pos == ModValueRecord::s_perStep) {
        _stepUseCount += delta;
        for (int slot = 0; slot < _slotCount; ++slot)
            _slots[static_cast<std::size_t>(slot)].pressure.changeUse(add, ModValueRecord::s_perStep);
    }
}

void NoteSlotTable::resize(int count)
{
    count = std::clamp(count, 0, s_maxSlots);
    if (count == _slotCount)
        return;
    if (count < _slotCount) {
        // Keys in the dropped slots lose their mapping, so findKeyPressure returns null for them
        // from here on.
        for (int slot = count; slot < _slotCount; ++slot) {
            const std::uint8_t key = _slots[static_cast<std::size_t>(slot)].key;
            if (key != s_noKey && _slotOfKey[key] == slot)
                _slotOfKey[key] = -1;
        }
        const std::uint64_t keep = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
        _freeSlots = BitVectorT<std::uint64_t>(_freeSlots.word() & keep);
    } else {
        // A slot taken back into use starts afresh, counting the routings that read pressure now.
        for (int slot = _slotCount; slot < count; ++slot) {
            Slot& entry = _slots[static_cast<std::size_t>(slot)];
            entry = Slot{s_noKey, ModValueRecord(*_pOversamplingFactor)};
            for (int i = 0; i < _useCount; ++i)
                entry.pressure.changeUse(true, ModValueRecord::s_perSample);
            for (int i = 0; i < _stepUseCount; ++i)
                entry.pressure.changeUse(true, ModValueRecord::s_perStep);
            _freeSlots.set(slot);
        }
    }
    // Set last, because both branches above work from the old count.
    _slotCount = static_cast<std::uint8_t>(count);
}

// Only the key assignments are cleared; the slot count, use counts and pressure records stay as
// they are.
void NoteSlotTable::reset()
{
    _slotOfKey.fill(-1);
    for (Slot& slot : _slots)
        slot.key = s_noKey;
    // Shifting a 64-bit value by 64 is undefined in C++, so the full mask is a case of its own.
    _freeSlots = BitVectorT<std::uint64_t>(_slotCount == 64 ? ~std::uint64_t(0)
                                                            : (std::uint64_t(1) << _slotCount) - 1);
    _currentKey = s_noKey;
}

}  // namespace Synth
