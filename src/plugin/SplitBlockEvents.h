#pragma once

#include "plugin/BlockServer.h"
#include "synth/midi/MidiEventQueue.h"

#include <cstdint>
#include <vector>

namespace Synth {

// The MIDI events of a host block that is rendered in more than one piece. The engine's queue
// holds the events of one render and is emptied after it, so the events are taken out of the queue
// before the first piece and handed back piece by piece: each piece gets the events that fall in
// its frames, with offsets counted from the piece's start (the first piece keeps the host's
// offsets, as an unsplit block would), and the last piece gets whatever remains.
class SplitBlockEvents
{
public:
    // Room for a block's events, made outside the audio thread.
    void reserve(std::size_t count) { _held.reserve(count); }

    // Takes the block's events out of the queue, before the block's first render.
    void hold(MidiEventQueue& queue);
    // Gives the queue the events of `piece` of a host block of `blockFrames` frames.
    void release(MidiEventQueue& queue, const BlockServer::Piece& piece, std::int32_t blockFrames) const;


private:
    std::vector<MidiEventQueue::Event> _held;
};

}  // namespace Synth
