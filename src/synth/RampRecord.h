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

    float getStart() const { return _start; }
    float getEnd() const { return _end; }
    bool isConstant() const { return _bConstant != 0; }

private:
    float _start = -1.0f;
    float _end = -1.0f;
    std::uint8_t _bConstant = 1;
};

}  // namespace Synth
