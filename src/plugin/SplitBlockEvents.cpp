#include "plugin/SplitBlockEvents.h"

namespace Synth {

void SplitBlockEvents::hold(MidiEventQueue& queue)
{
    _held.assign(queue.getEvents().begin(), queue.getEvents().end());
    queue.endBlock();
}

void SplitBlockEvents::release(MidiEventQueue& queue, const BlockServer::Piece& piece,
                               std::int32_t blockFrames) const
{
    const std::int32_t end = piece.hostStart + piece.hostFrames;
    const bool bLast = end >= blockFrames;
    for (const MidiEventQueue::Event& event : _held) {
        const bool bBeforeEnd = bLast || event.frameOffset < end;
        if (piece.bFirst) {
            if (bBeforeEnd)
                queue.push(event);
        } else if (event.frameOffset >= piece.hostStart && bBeforeEnd) {
            MidiEventQueue::Event moved = event;
            moved.frameOffset -= piece.hostStart;
            queue.push(moved);
        }
    }
}

}  // namespace Synth
