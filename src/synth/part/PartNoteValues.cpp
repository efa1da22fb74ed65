/*
 * Holds the last note's random and velocity values as six gliding records and finds them by matrix
 * source id. noteOn and noteOff only set targets; the values move when the records are stepped.
 * noteOn also passes the key to the slot table, which uses it to choose whose pressure fills its
 * step-level vector.
 */
#include "synth/part/PartNoteValues.h"

#include "common/Assert.h"
#include "synth/part/NoteSlotTable.h"

namespace Synth {

namespace {

// These are the indices into _records that recordIndex returns, so they have to stay in step with
// the order getRecord's callers rely on.
enum Record : int
{
    RandomOn = 0,
    RandomOff = 1,
    Random = 2,
    VelocityOn = 3,
    VelocityOff = 4,
    Velocity = 5,
};

}  // namespace

PartNoteValues::PartNoteValues(NoteSlotTable& owner, const std::uint8_t& oversamplingFactor)
    : _pOwner(&owner), _records{ModValueRecord(oversamplingFactor), ModValueRecord(oversamplingFactor),
                                ModValueRecord(oversamplingFactor), ModValueRecord(oversamplingFactor),
                                ModValueRecord(oversamplingFactor), ModValueRecord(oversamplingFactor)}
{}

void PartNoteValues::noteOn(std::uint8_t key, float randomOn, float velocityOn)
{
    _lastKey = key;
    _pOwner->setCurrentKey(key);
    _records[RandomOn].setTarget(randomOn);
    // Random and Velocity follow whichever event came last, so they take the note-on values here
    // and the note-off values in noteOff. The two Off records keep their previous targets.
    _records[Random].setTarget(randomOn);
    _records[VelocityOn].setTarget(velocityOn);
    _records[Velocity].setTarget(velocityOn);
}

// Leaves _lastKey and the table's current key alone; clearing the current key is up to
// NoteSlotTable::removeKey.
void PartNoteValues::noteOff(float randomOff, float velocityOff)
{
    _records[RandomOff].setTarget(randomOff);
    _records[Random].setTarget(randomOff);
    _records[VelocityOff].setTarget(velocityOff);
    _records[Velocity].setTarget(velocityOff);
}

void PartNoteValues::changeUse(bool add, int sourceId, int pos)
{
    const int index = recordIndex(sourceId);
    if (index >= 0)
        _records[index].changeUse(add, pos);
}

ModValueRecord& PartNoteValues::getRecord(int index)
{
    SOLVANE_ASSERT(index >= 0 && index < s_recordCount);
    return _records[index];
}

const ModValueRecord& PartNoteValues::getRecord(int index) const
{
    SOLVANE_ASSERT(index >= 0 && index < s_recordCount);
    return _records[index];
}

const ModValueRecord* PartNoteValues::findRecord(int sourceId) const
{
    const int index = recordIndex(sourceId);
    return index >= 0 ? &_records[index] : nullptr;
}

// Source 14 gives record 3, for example. The -1 for other ids is what makes changeUse ignore them
// and findRecord return null.
int PartNoteValues::recordIndex(int sourceId)
{
    switch (sourceId) {
    case 9:  // "? On"
        return RandomOn;
    case 10:  // "? Off"
        return RandomOff;
    case 11:  // "?"
        return Random;
    case 14:  // "Vel On"
        return VelocityOn;
    case 15:  // "Vel Off"
        return VelocityOff;
    case 16:  // "Vel"
        return Velocity;
    default:  // 12 "KeyLin" and 13 "KeyExp" come from the keyboard tables
        return -1;
    }
}

}  // namespace Synth
