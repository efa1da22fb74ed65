#pragma once

#include <cstdint>

namespace Synth {

// A modulation source value as the renderer moves it: from `start` toward `end`. The constant flag
// tells the renderer that the value never moved, so a step can skip filling its lane vector; once
// an update brings a change (or a value that is not a number) the flag stays clear, because the
// renderer must then glide.
class RampRecord
{
public:
    RampRecord() = default;
    RampRecord(float start, float end) : _start(start), _end(end) {}

    void update(float start, float end)
    {
        _start = start;
        _end = end;
        // A comparison with a value that is not a number is false, so it clears the flag too.
        _bConstant = static_cast<std::uint8_t>(_bConstant && start == end);
    }

    // A new end; the start stays, so the render glides to it.
    void setEnd(float end) { update(_start, end); }

    float getStart() const { return _start; }
    float getEnd() const { return _end; }
    bool isConstant() const { return _bConstant != 0; }

    // One step of the render in the build named by the suffix: writes the step's lane vector (4
    // floats at pVector in the SSE build, 8 in the others). While the start differs from the end,
    // lane k holds the start moved toward the end by 0.001 x (k + 1), never past it, and the start
    // becomes the last lane: a changed end is approached at 0.001 per frame. Once they are equal,
    // the first such step writes the value to every lane and, when `bSettle` allows it, marks the
    // ramp constant again, after which steps leave the vector alone.
    void stepSSE(float* pVector, bool bSettle);
    void stepAVX(float* pVector, bool bSettle);
    void stepAVX2(float* pVector, bool bSettle);

private:
    float _start = -1.0f;
    float _end = -1.0f;
    std::uint8_t _bConstant = 1;
};

}  // namespace Synth
