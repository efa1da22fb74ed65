/*
 * Holds one note's random and velocity values, with ramps for those that change at release. noteOn
 * places ramps and vectors at their starting values, noteOff moves only the ramp ends, and the
 * render's step then carries the vectors there. Both clear the settled flag that lets step return
 * early.
 */
#include "synth/modulation/ModSourceValues.h"

#include "Parameters/RandomSource.h"

namespace Synth {

ModSourceValues::ModSourceValues(NoteSlotTable& owner) : _pOwner(&owner)
{
    for (float& value : _vectors)
        value = -1.0f;
}

void ModSourceValues::reset()
{
    _key = s_noKey;
    _randomOn = 0.0f;
    _velocityOn = 0.0f;
}

void ModSourceValues::noteOn(std::uint8_t /*channel*/, std::uint8_t key, std::uint8_t velocity)
{
    _key = key;
    _randomOn = randomValue();
    _velocityOn = velocityValue(velocity);
    setSource(Source::RandomOff, 0.0f, 0.0f);
    setSource(Source::Random, _randomOn, _randomOn);
    setSource(Source::VelocityOff, 0.0f, 0.0f);
    setSource(Source::Velocity, _velocityOn, _velocityOn);
}

void ModSourceValues::noteOff(std::uint8_t velocity)
{
    // One draw serves both random ramps, so they glide to the same end from different starts: 0
    // and the note-on random.
    const float random = randomValue();
    const float release = velocityValue(velocity);
    _ramps[static_cast<int>(Source::RandomOff)].setEnd(random);
    _ramps[static_cast<int>(Source::Random)].setEnd(random);
    _ramps[static_cast<int>(Source::VelocityOff)].setEnd(release);
    _ramps[static_cast<int>(Source::Velocity)].setEnd(release);
    // Without this, a note whose ramps had already come to rest would never begin its release
    // glide.
    _bSettled = 0;
}

void ModSourceValues::setSource(Source source, float a, float b)
{
    const int i = static_cast<int>(source);
    _ramps[i].update(a, b);
    // All 8 lanes are filled whatever the build, so a reader sees the jump before the next step
    // runs.
    for (int k = 0; k < 8; ++k)
        _vectors[8 * i + k] = a;
    _bSettled = 0;
}

float ModSourceValues::getValue(Value kind) const
{
    switch (kind) {
    case Value::RandomOn:
        return _randomOn;
    case Value::VelocityOn:
        return _velocityOn;
    case Value::RandomOff:
        return _ramps[static_cast<int>(Source::RandomOff)].getEnd();
    default:
        return _ramps[static_cast<int>(Source::VelocityOff)].getEnd();
    }
}

float ModSourceValues::velocityValue(std::uint8_t velocity)
{
    return (static_cast<float>(velocity) - 64.0f) * 0.015873017f;
}

float ModSourceValues::randomValue()
{
    // Converting to float can round the largest draws up to 2^32, so u can reach 1 and the result
    // spans -1 to 1 inclusive.
    const float u = static_cast<float>(randomEngine32()()) * 0x1p-32f;
    return 2.0f * u - 1.0f;
}

}  // namespace Synth
