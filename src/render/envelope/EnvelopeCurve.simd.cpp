// The envelope segment curve of one build: its named entry and its array form.

#include "render/envelope/EnvelopeCurve.h"
#include "render/envelope/EnvelopeCurveLanes.h"

namespace Synth {

SIMD_NS::Floats::Reg SIMD_NAME(curve)(const EnvelopeSegment& segment, SIMD_NS::Floats::Reg x,
                                      float startLevel)
{
    return SIMD_NS::segmentCurve(segment, x, startLevel).v;
}

namespace SIMD_NS {

void envelopeCurveBlock(const EnvelopeSegment& segment, const float* pX, float startLevel, float* pOut,
                        int count)
{
    alignas(32) float lanes[kLanes];
    for (int i = 0; i < count; i += kLanes) {
        const int n = count - i < kLanes ? count - i : kLanes;
        for (int k = 0; k < kLanes; ++k)
            lanes[k] = k < n ? pX[i + k] : 0.0f;
        segmentCurve(segment, Floats::load(lanes), startLevel).store(lanes);
        for (int k = 0; k < n; ++k)
            pOut[i + k] = lanes[k];
    }
}

}  // namespace SIMD_NS

}  // namespace Synth
