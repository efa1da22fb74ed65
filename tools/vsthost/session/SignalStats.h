#pragma once

#include <cstdint>

namespace VstHost {

// Level and health of one channel: peak, RMS and the samples no plug-in should produce.
class SignalStats
{
public:
    void add(const float* samples, std::int32_t frames);

    float getPeak() const { return _peak; }
    double getRms() const;
    std::uint64_t getFrames() const { return _frames; }
    std::uint64_t getNaNs() const { return _nans; }
    std::uint64_t getInfs() const { return _infs; }
    std::uint64_t getDenormals() const { return _denormals; }

    // Level in dB relative to full scale; minus infinity for silence.
    static double toDbfs(double level);

private:
    float _peak = 0.0f;  // over the finite samples
    double _sumOfSquares = 0.0;
    std::uint64_t _frames = 0;
    std::uint64_t _finite = 0;
    std::uint64_t _nans = 0;
    std::uint64_t _infs = 0;
    std::uint64_t _denormals = 0;
};

}  // namespace VstHost
