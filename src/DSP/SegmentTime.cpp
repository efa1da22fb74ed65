/*
 * Turns a pair of envelope levels and a rate into a time: the distance in decibels over a speed
 * that grows exponentially with the rate.
 */
#include "DSP/SegmentTime.h"

#include <algorithm>
#include <cmath>

namespace {

// Decibels per second at a rate of 0..1.
float speed(float rate)
{
    return std::exp2(rate * 99.0f * 0.16f) * 0.2819f;
}

}  // namespace

float segmentTimeFromRate(float startLevel, float endLevel, float rate, float)
{
    if (startLevel == endLevel)
        return 0.0f;
    // The floor keeps the logarithm finite at level 0: falling from 1 to 0 is 60.2 dB, about 214 s
    // at rate 0.
    const float floorLevel = 1.0f / 1024.0f;
    const float a = std::max(std::fabs(startLevel), floorLevel);
    const float b = std::max(std::fabs(endLevel), floorLevel);
    const bool bOpposite = (startLevel < 0.0f) != (endLevel < 0.0f) && startLevel != 0.0f && endLevel != 0.0f;
    const float ratio = bOpposite ? (a + b) * 1024.0f : a / b;
    float t = std::fabs(20.0f * std::log10(ratio)) / speed(rate);
    // The same way up takes two thirds of that, about 142 s.
    if (startLevel < endLevel)
        t *= 0.6666667f;
    return t;
}

float ampSegmentTimeFromRate(float a, float b, float rate, float factor)
{
    if (a == b || factor == 0.0f)
        return 0.0f;
    const float floorLevel = 1.0f / 65536.0f;
    const float ratio = std::max(b * factor, floorLevel) / std::max(a * factor, floorLevel);
    float t = std::fabs(20.0f * std::log10(ratio)) / speed(rate);
    // Rising is 8.8 times as fast as falling here.
    if (a < b)
        t *= 0.11363636f;
    return t;
}
