#pragma once

#include "synth/modulation/RampRecord.h"

#include <cstdint>

namespace Synth {

class NoteSlotTable;

// The per-note modulation values that the voices of one note share: the note-on random "? On"
// and velocity "Vel On", which hold for the whole note, and four values that glide to their
// note-off values when the note is released: "? Off", "?" (the note-on random until the note-off,
// then the note-off random), "Vel Off" and "Vel". Each of the four keeps a ramp and the lane
// vector that the render moves along it.
//
// Values: velocity (v - 64) / 63, so 0 gives -64/63, a little below -1; random 2u - 1 with u the
// next output of the thread's 32-bit engine times 2^-32.
class alignas(32) ModSourceValues
{
public:
    // The four gliding sources, in the order of their vectors and ramps.
    enum class Source : std::uint8_t
    {
        RandomOff = 0,    // "? Off"
        Random = 1,       // "?"
        VelocityOff = 2,  // "Vel Off"
        Velocity = 3,     // "Vel"
    };
    // What `getValue` answers.
    enum class Value : std::uint8_t
    {
        RandomOn = 0,     // "? On"
        VelocityOn = 1,   // "Vel On"
        RandomOff = 2,    // "? Off", where it glides to
        VelocityOff = 3,  // "Vel Off", where it glides to (also every other kind)
    };
    static constexpr std::uint8_t s_noKey = 255;

    explicit ModSourceValues(NoteSlotTable& owner);

    // No note: key 255, both note-on values 0. The vectors and ramps keep what they hold.
    void reset();
    // A note is assigned: draws its random, takes its velocity, and sets the gliding sources to
    // their note-on values at once ("? Off" and "Vel Off" 0 until the note-off).
    void noteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity);
    // The note is released with `velocity` (its own velocity for all-notes-off): draws the note-off
    // random and sets the four targets; the render glides to them at 0.001 per frame.
    void noteOff(std::uint8_t velocity);
    // Source i jumps to a and glides to b.
    void setSource(Source source, float a, float b);
    float getValue(Value kind) const;

    std::uint8_t getKey() const { return _key; }
    float getRandomOn() const { return _randomOn; }
    float getVelocityOn() const { return _velocityOn; }
    NoteSlotTable& getOwner() const { return *_pOwner; }
    const RampRecord& getRamp(Source source) const { return _ramps[static_cast<int>(source)]; }
    // The lane vector of a gliding source as the last step or jump left it (the build's first 4 or
    // 8 floats; vectors sit 8 floats apart in every build); -1.0 before the first note.
    const float* getVector(Source source) const { return _vectors + 8 * static_cast<int>(source); }

    // One step of the voice render in the build named by the suffix: moves the four ramps into
    // their vectors. Once a step has left every ramp constant, the steps that follow have nothing
    // to move until the next jump or note-off, and return at once.
    // Whether the steps have nothing left to move until the next jump or note-off.
    bool isSettled() const { return _bSettled != 0; }
    void stepSSE();
    void stepAVX();
    void stepAVX2();

    static float velocityValue(std::uint8_t velocity);
    static float randomValue();

private:
    float _vectors[32];
    RampRecord _ramps[4];
    NoteSlotTable* _pOwner;
    float _randomOn = 0.0f;
    float _velocityOn = 0.0f;
    std::uint8_t _key = s_noKey;
    std::uint8_t _bSettled = 0;
};

}  // namespace Synth
