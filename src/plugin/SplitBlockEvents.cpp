#include "plugin/SplitBlockEvents.h"

namespace Synth {

void SplitBlockEvents::hold(MidiEventQueue& queue)
{
    // Before the first render of a block every part still reads from the start, so only the list
    // is taken; the read positions, which the GUI thread may change under the engine mutex, are
    // not touched here.
    queue.takeEvents(_held);
}

void SplitBlockEvents::release(MidiEventQueue& queue, const BlockServer::Piece& piece,
                               std::int32_t blockFrames) const
{
    const std::int32_t end = piece.hostStart + piece.hostFrames;
    const bool bLast = end >= blockFrames;
    for (MidiEventQueue::Event event : _held) {
        // A host that stamps an event past its own block must not lose it (a lost note-off hangs
        // its note): the last piece plays it on the block's last frame.
        if (bLast && event.frameOffset >= end)
            event.frameOffset = end - 1;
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
