#pragma once

#include "synth/ModProvider.h"
#include "synth/Note.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace Synth {

class PartEngine;

// One voice of a part: everything a sounding note needs that the part does not share.
class alignas(32) Voice final : public ModProvider
{
public:
    // The part's voice vector places voices on 32-byte boundaries with this allocator.
    template <class T> struct AllocatorT
    {
        using value_type = T;
        static constexpr std::align_val_t s_alignment{32};
        AllocatorT() noexcept = default;
        template <class U> AllocatorT(const AllocatorT<U>&) noexcept {}
        T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), s_alignment)); }
        void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, s_alignment); }
        template <class U> bool operator==(const AllocatorT<U>&) const noexcept { return true; }
    };
    using Allocator = AllocatorT<Voice>;

    Voice(int index, PartEngine& part);
    // A copy is a new voice of the same index and part; nothing else is copied.
    Voice(const Voice& other);
    Voice& operator=(const Voice&) = delete;
    ~Voice();

    Note& getNote() override { return _note; }
    float getVelocityScale(int op) override;
    void getSourceValueSSE(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getSourceValueAVX(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getSourceValueAVX2(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getDestinationSumSSE(int destination, float* pOut) override;
    void getDestinationSumAVX(int destination, float* pOut) override;
    void getDestinationSumAVX2(int destination, float* pOut) override;

private:
    std::uint8_t _index;
    PartEngine* _pPart;
    Note _note;
};

}  // namespace Synth
