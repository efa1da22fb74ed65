#pragma once

#include <cstdint>
#include <random>

namespace VstHost {

// The length of each processReplacing call: always the same, or drawn from 1..maximum by a seeded
// generator, so a random run can be repeated exactly.
class BlockSizer
{
public:
    static BlockSizer fixed(std::int32_t size) { return BlockSizer(size, false, 0); }
    static BlockSizer random(std::int32_t maximum, std::uint32_t seed)
    {
        return BlockSizer(maximum, true, seed);
    }

    std::int32_t next();
    std::int32_t getMaximum() const { return _maximum; }
    bool isRandom() const { return _bRandom; }

private:
    BlockSizer(std::int32_t maximum, bool bRandom, std::uint32_t seed);

    std::int32_t _maximum;
    bool _bRandom;
    std::mt19937 _generator;  // its sequence is fixed by the language, the same on every platform
};

}  // namespace VstHost
