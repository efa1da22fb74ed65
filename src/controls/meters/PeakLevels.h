#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace Controls {

// The levels behind a peak meter, free of windows so that they are tested natively: the peak of
// every channel accumulated on the audio thread, turned on the GUI thread into bar lengths and
// clip marks that stay lit for 2.5 seconds.
//
// Threads: accumulate runs on the host's audio thread and never waits; refresh and everything
// else run on the GUI thread. They share only atomics: one running maximum per channel (the bits
// of a non-negative float, so unsigned order is float order), raised with compare-and-swap, which
// repeats only when refresh took the value in between; and the count of frames accumulated.
// configure reallocates and may only run while no audio can reach the levels.
class PeakLevels
{
public:
    static constexpr std::int32_t s_clipHoldMs = 2500;

    // Channel count 0 keeps the buffers. Everything accumulated is forgotten.
    void configure(int channelCount);
    int channelCount() const { return _channelCount; }
    // The frames the meter looks at come in whole groups of this many (the processor level's lane
    // count); the engine's blocks are whole multiples of it.
    int groupFrames() const { return _groupFrames; }

    // Audio thread. channels[c] holds the frames of channel c; frames after the last whole group
    // are not looked at.
    void accumulate(int frameCount, const float* const* channels);

    // GUI thread, once per timer tick: bar lengths for a bar of barExtent pixels and the clip
    // marks; answers whether anything the meter shows changed. elapsedMs runs the clip holds down
    // (64 bits: a refresh may come days after the last one).
    bool refresh(std::int64_t elapsedMs, int barExtent);
    // refresh with the time since the last refreshAt or startClock, on the monotonic clock the
    // caller reads. The first refresh of a clock that was never started is its own start: no time
    // has passed, whatever the clock reads.
    bool refreshAt(std::chrono::nanoseconds now, int barExtent);
    void startClock(std::chrono::nanoseconds now);

    // Zeroes what was accumulated, the peaks and the bars; the clip marks stay.
    void reset();
    // Zeroes the peaks only.
    void clearPeaks();
    // Puts a channel's clip mark out; its hold time runs on.
    void clearClip(int channel);

    float peak(int channel) const { return _peaks[static_cast<std::size_t>(channel)]; }
    std::int32_t bar(int channel) const { return _bars[static_cast<std::size_t>(channel)]; }
    bool clipped(int channel) const { return _clipped[static_cast<std::size_t>(channel)]; }
    std::int32_t holdMs(int channel) const { return _holdMs[static_cast<std::size_t>(channel)]; }

private:
    int _channelCount = 0;
    int _groupFrames = 4;
    std::unique_ptr<std::atomic<std::uint32_t>[]> _maxBits;
    std::atomic<std::uint32_t> _frames{0};
    std::vector<float> _peaks;
    std::vector<std::int32_t> _bars;
    std::vector<bool> _clipped;
    std::vector<std::int32_t> _holdMs;
    std::chrono::nanoseconds _lastRefresh{0};
    bool _bClockStarted = false;
};

// The bar length of a peak: round-to-nearest-even of (log2(1 + 1023 min(1, peak)) x 0.1) x
// extent in single precision, the logarithm the coarse one of the fast maths. Peak 1 gives the
// whole extent, silence 0. Four channels at a time.
void peakBars(const float* peaks, std::int32_t* bars, int count, int extent);

// The geometry of a meter: channels side by side (bars growing up) or stacked (bars growing
// right), every cell g pixels thick with a pixel between cells and at both ends.
struct PeakMeterLayout
{
    struct Rect
    {
        int left, top, right, bottom;
    };
    int cell = 0;        // g
    int axisExtent = 0;  // the window's extent along the channel axis that fits the cells exactly
    int clipLength = 0;
    std::vector<Rect> clipMarks;  // inner coordinates
    Rect barArea{};
    int barExtent() const { return sideBySide ? barArea.bottom - barArea.top : barArea.right - barArea.left; }
    bool sideBySide = false;
};

// The layout for a client rectangle and frame width; cell 0 when there is nothing to lay out.
PeakMeterLayout layoutPeakMeter(int channelCount, bool sideBySide, int clientWidth, int clientHeight,
                                int frameWidth);

// The channel whose cell holds a coordinate along the channel axis, or -1.
int peakMeterChannelAt(int coordinate, int cell, int channelCount);

}  // namespace Controls
