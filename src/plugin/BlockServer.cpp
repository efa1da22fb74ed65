#include "plugin/BlockServer.h"

#include "common/Assert.h"

namespace Synth {

std::int32_t BlockServer::engineBlockFor(std::int32_t hostBlock, std::int32_t laneCount)
{
    SOLVANE_ASSERT(hostBlock > 0 && laneCount > 0);
    return (hostBlock + laneCount - 1) / laneCount * laneCount;
}

void BlockServer::configure(std::int32_t hostBlock, std::int32_t laneCount)
{
    _laneCount = laneCount;
    _bLaneMultiple = hostBlock % laneCount == 0;
    _engineBlock = engineBlockFor(hostBlock, laneCount);
    // The engine's buffers are made anew for the new size: frames carried from the old ones are
    // gone, and their read offset may lie beyond the new block.
    rewind();
}

}  // namespace Synth
