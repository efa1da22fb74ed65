#pragma once

// The part effect units on their own: their parameter groups under a test root (with the synth's
// tempo), each unit on the heap (32-byte aligned), and a driver that runs a signal through a
// unit in steps of a build's lane count.

#include "../RenderTestSupport.h"
#include "../../synth/params/ParamsTestSupport.h"
#include "Effects/FxChorusParams.h"
#include "Effects/FxDelayParams.h"
#include "Effects/FxOverdriveParams.h"
#include "render/effects/ChorusUnit.h"
#include "render/effects/DelayUnit.h"
#include "render/effects/OverdriveUnit.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace FxTest {

// Two channels of frames.
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;

    explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t frames() const { return left.size(); }
};

inline Stereo sine(std::size_t frames, double hz, double amplitude, double rate = 48000.0)
{
    Stereo s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] =
            static_cast<float>(amplitude * std::sin(6.283185307179586 * hz * static_cast<double>(i) / rate));
        s.right[i] =
            static_cast<float>(amplitude * std::cos(6.283185307179586 * hz * static_cast<double>(i) / rate));
    }
    return s;
}

// Deterministic noise in -amplitude..amplitude.
inline Stereo noise(std::size_t frames, float amplitude, unsigned seed = 1)
{
    Stereo s(frames);
    unsigned x = seed * 2654435761u + 1u;
    auto next = [&] {
        x = x * 1664525u + 1013904223u;
        return amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    };
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = next();
        s.right[i] = next();
    }
    return s;
}

struct Groups
{
    TestRoot root;
    FxOverdriveParams overdrive{&root};
    FxChorusParams chorus{&root, &root.tempo};
    FxDelayParams delay{&root, &root.tempo};
};

// Runs `in` through `unit` at processor level `level` (whole steps; the frame count is rounded
// down to the lane count) and answers the output.
template <class UnitT> Stereo run(UnitT& unit, int level, const Stereo& in)
{
    const int lanes = level == 1 ? 4 : 8;
    Stereo out = in;
    alignas(32) float left[8];
    alignas(32) float right[8];
    float* const channels[2] = {left, right};
    for (std::size_t start = 0; start + static_cast<std::size_t>(lanes) <= in.frames();
         start += static_cast<std::size_t>(lanes)) {
        for (int j = 0; j < lanes; ++j) {
            left[j] = in.left[start + static_cast<std::size_t>(j)];
            right[j] = in.right[start + static_cast<std::size_t>(j)];
        }
        if (level == 1)
            unit.renderSSE(channels, lanes);
        else if (level == 2)
            unit.renderAVX(channels, lanes);
        else
            unit.renderAVX2(channels, lanes);
        for (int j = 0; j < lanes; ++j) {
            out.left[start + static_cast<std::size_t>(j)] = left[j];
            out.right[start + static_cast<std::size_t>(j)] = right[j];
        }
    }
    return out;
}

inline constexpr double s_twoPi = 6.283185307179586;

// Root mean square of a channel from frame `from` to `to`.
inline double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double{x[i]} * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Whether every sample is finite and none is denormal.
inline bool healthy(const Stereo& s)
{
    for (const std::vector<float>* p : {&s.left, &s.right})
        for (float x : *p)
            if (!std::isfinite(x) || (x != 0.0f && std::fabs(x) < 1.17549435e-38f))
                return false;
    return true;
}

}  // namespace FxTest
