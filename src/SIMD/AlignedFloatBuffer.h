#pragma once

#include <cstdint>

namespace Synth {

// Owner of one heap array of floats aligned to 32 bytes (delay lines, work buffers). Arrays are
// allocated only when a length changes, during configuration, never while rendering.
class AlignedFloatBuffer {
public:
    AlignedFloatBuffer() = default;
    ~AlignedFloatBuffer();
    AlignedFloatBuffer(const AlignedFloatBuffer&) = delete;
    AlignedFloatBuffer& operator=(const AlignedFloatBuffer&) = delete;
    AlignedFloatBuffer(AlignedFloatBuffer&& other) noexcept;
    AlignedFloatBuffer& operator=(AlignedFloatBuffer&& other) noexcept;

    // Replaces the array with `length` zeroed floats (none for 0) and sets both positions to 0.
    // When the memory cannot be had it throws std::bad_alloc and keeps the buffer as it was.
    void allocate(std::uint32_t length);

    float* samples() { return _pSamples; }
    const float* samples() const { return _pSamples; }
    std::uint32_t length() const { return _length; }

    // Two positions kept for the kernel that runs the buffer (for example its write position);
    // index 0 or 1.
    std::uint32_t& position(int index) { return _positions[index]; }
    std::uint32_t position(int index) const { return _positions[index]; }

private:
    void release();

    float* _pSamples = nullptr;
    std::uint32_t _length = 0;
    std::uint32_t _positions[2] = {0, 0};
};

}  // namespace Synth
