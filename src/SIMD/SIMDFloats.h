#pragma once

#include <cstddef>
#include <cstdint>

namespace Synth {

// The lane count shared by every vector block of the process.
class SIMDFloatsBase {
public:
    // 0 until the first block is built, then the processor level's lane count (4 or 8).
    static std::int32_t s_lanes;

    // The lane count, taken from `CpuFeatures` on first use.
    static std::int32_t lanes();

protected:
    // Fails the alignment assertion unless pSamples lies on a multiple of 32, then zeroes the
    // first `count` floats.
    static void checkAndClear(const float* pSamples, std::size_t count);
};

// A fixed block of N lane vectors stored inside its owner, 32-byte aligned, sized for 8 lanes and
// used with the lane count of the processor level: vector k occupies floats k x L to k x L + L - 1
// (L the lane count), so at the SSE level the vectors are packed 16 bytes apart in the first half
// of the storage. A block is only ever a member of an owner that is itself 32-byte aligned; kernels
// receive `data()` and address vector k at k x their build's lane count.
template <int N>
class SIMDFloats : public SIMDFloatsBase {
public:
    static_assert(N > 0);
    static constexpr int s_vectorCount = N;

    SIMDFloats() { checkAndClear(_paSamples, static_cast<std::size_t>(N) * lanes()); }

    float* data() { return _paSamples; }
    const float* data() const { return _paSamples; }

    float& at(int vector, int lane) { return _paSamples[vector * s_lanes + lane]; }
    float at(int vector, int lane) const { return _paSamples[vector * s_lanes + lane]; }

    // The first float of vector k.
    float* vector(int k) { return _paSamples + k * s_lanes; }
    const float* vector(int k) const { return _paSamples + k * s_lanes; }

private:
    alignas(32) float _paSamples[N * 8];
};

}  // namespace Synth
