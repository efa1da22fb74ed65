#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Synth {

// Serves host blocks of any length from an engine that renders whole steps of the lane width into
// buffers of one engine block per channel. A host block is served in order: first the frames left
// over from the last render (the carried frames), then fresh frames rendered in whole steps, the
// surplus of which waits for the next call. A host block longer than the engine block is rendered
// in pieces of at most the engine block, so the engine buffers are never overrun.
class BlockServer
{
public:
    // One fresh render of a host block: `renderFrames` frames (whole steps, at most the engine
    // block) of which the host block takes `hostFrames`, written at `hostStart`. bCarriedUsed tells
    // the engine that this render follows carried frames served first; bFirst marks the first
    // render of the host block (a later piece starts afresh at its own first frame).
    struct Piece
    {
        std::int32_t renderFrames = 0;
        std::int32_t hostStart = 0;
        std::int32_t hostFrames = 0;
        bool bCarriedUsed = false;
        bool bFirst = true;
        // The whole host block needs more than one render.
        bool bSplit = false;
    };

    // The engine block for a host block size: rounded up to whole lanes.
    static std::int32_t engineBlockFor(std::int32_t hostBlock, std::int32_t laneCount);

    // After the host set its block size (both values positive).
    void configure(std::int32_t hostBlock, std::int32_t laneCount);

    std::int32_t getEngineBlock() const { return _engineBlock; }
    std::int32_t getLaneCount() const { return _laneCount; }
    bool isLaneMultiple() const { return _bLaneMultiple; }
    std::int32_t getCarriedFrames() const { return _carried; }
    std::int32_t getCarriedReadOffset() const { return _readOffset; }

    // Resume: frames rendered before are stale.
    void dropCarried() { _carried = 0; }
    // Start of processing: stale, and the next render starts the buffers afresh.
    void rewind()
    {
        _carried = 0;
        _readOffset = 0;
    }

    // Serves `frames` frames into `outputs` (one buffer per channel). render(piece) must leave
    // piece.renderFrames new frames per channel in `engineOut` from position 0. Before the engine
    // was configured the host gets silence.
    template <typename RenderT>
    void serve(float* const* outputs, const float* const* engineOut, int channels, std::int32_t frames,
               RenderT&& render)
    {
        if (frames <= 0)
            return;
        if (_engineBlock <= 0 || engineOut == nullptr) {
            for (int c = 0; c < channels; ++c)
                std::fill_n(outputs[c], frames, 0.0f);
            return;
        }
        if (frames == _engineBlock && _bLaneMultiple && _carried == 0) {
            render(Piece{frames, 0, frames, false, true, false});
            copy(outputs, engineOut, channels, 0, 0, frames);
            return;
        }

        std::int32_t w = 0;
        std::int32_t r = frames;
        bool bCarriedUsed = false;
        if (_carried > 0) {
            const std::int32_t n = std::min(frames, _carried);
            copy(outputs, engineOut, channels, w, _readOffset, n);
            w += n;
            r -= n;
            _carried -= n;
            _readOffset += n;
            bCarriedUsed = true;
        }

        const bool bSplit = r > _engineBlock;
        bool bFirst = true;
        while (r > 0) {
            const std::int32_t take = std::min(r, _engineBlock);
            const std::int32_t rendered = roundUp(take);
            _carried = rendered - take;
            render(Piece{rendered, w, take, bCarriedUsed && bFirst, bFirst, bSplit});
            copy(outputs, engineOut, channels, w, 0, take);
            _readOffset = _carried > 0 ? take : 0;
            w += take;
            r -= take;
            bFirst = false;
        }
    }

private:
    std::int32_t roundUp(std::int32_t n) const { return (n + _laneCount - 1) / _laneCount * _laneCount; }

    static void copy(float* const* outputs, const float* const* engineOut, int channels, std::int32_t to,
                     std::int32_t from, std::int32_t n)
    {
        for (int c = 0; c < channels; ++c)
            std::memcpy(outputs[c] + to, engineOut[c] + from, static_cast<std::size_t>(n) * sizeof(float));
    }

    std::int32_t _engineBlock = 0;
    std::int32_t _laneCount = 4;
    bool _bLaneMultiple = false;
    std::int32_t _carried = 0;
    std::int32_t _readOffset = 0;
};

}  // namespace Synth
