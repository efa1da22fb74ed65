#include "vsthost/session/BlockSizer.h"

namespace VstHost {

BlockSizer::BlockSizer(std::int32_t maximum, bool bRandom, std::uint32_t seed)
    : _maximum(maximum < 1 ? 1 : maximum), _bRandom(bRandom), _generator(seed)
{}

std::int32_t BlockSizer::next()
{
    if (!_bRandom)
        return _maximum;
    // The distributions' algorithms differ between standard libraries; the raw generator does not.
    return 1 + static_cast<std::int32_t>(_generator() % static_cast<std::uint32_t>(_maximum));
}

}  // namespace VstHost
