#pragma once

namespace Synth {

// A part's output meter: one row of the editor's part list. The part feeds it after every render
// step, on the audio thread and without a lock; the meter only accumulates.
class MeterSink
{
public:
    // `frames` frames of the part's two host-rate channels.
    virtual void feed(int frames, const float* const* pChannels) = 0;

protected:
    ~MeterSink() = default;
};

using PartOutputMeter = MeterSink;

}  // namespace Synth
