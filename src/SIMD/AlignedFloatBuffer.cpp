/*
 * Manages one aligned heap array through allocation, move and release. A null pointer with length
 * 0 is the empty state, which a moved-from buffer also takes, so an array has one owner and is
 * freed once.
 */
#include "SIMD/AlignedFloatBuffer.h"

#include <cstring>
#include <new>
#include <utility>

namespace Synth {

namespace {
// Allocation and deletion must both pass this alignment, since aligned new has to be matched by
// aligned delete.
constexpr std::align_val_t s_alignment{32};
}

AlignedFloatBuffer::~AlignedFloatBuffer()
{
    release();
}

AlignedFloatBuffer::AlignedFloatBuffer(AlignedFloatBuffer&& other) noexcept
    : _pSamples(std::exchange(other._pSamples, nullptr)), _length(std::exchange(other._length, 0u))
{
    _positions[0] = other._positions[0];
    _positions[1] = other._positions[1];
}

AlignedFloatBuffer& AlignedFloatBuffer::operator=(AlignedFloatBuffer&& other) noexcept
{
    // Without this test a self-move would free the array it is about to take over.
    if (this != &other) {
        release();
        _pSamples = std::exchange(other._pSamples, nullptr);
        _length = std::exchange(other._length, 0u);
        _positions[0] = other._positions[0];
        _positions[1] = other._positions[1];
    }
    return *this;
}

void AlignedFloatBuffer::allocate(std::uint32_t length)
{
    float* pNew = nullptr;
    if (length != 0) {
        pNew = static_cast<float*>(::operator new[](sizeof(float) * length, s_alignment));
        // Delay lines run to megabytes: one memset (all-zero bytes are 0.0f) rather than a loop
        // the sanitizer builds check sample by sample.
        std::memset(pNew, 0, sizeof(float) * length);
    }
    // Released only after the new array exists, so a throwing allocation leaves the old one in
    // place; for a moment both occupy memory.
    release();
    _pSamples = pNew;
    _length = length;
    _positions[0] = 0;
    _positions[1] = 0;
}

void AlignedFloatBuffer::release()
{
    if (_pSamples != nullptr)
        ::operator delete[](_pSamples, s_alignment);
    _pSamples = nullptr;
    _length = 0;
}

}  // namespace Synth
