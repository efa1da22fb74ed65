/*
 * Turns blocks of audio samples into the bar lengths and clip marks of a peak meter, and computes
 * where those bars and marks lie. The audio side folds a block into one running maximum per
 * channel, then adds to a frame count; a refresh that finds the count non-zero takes the maxima,
 * leaves zeros behind and converts them to pixels. A peak of 1 or more lights a clip mark, which
 * goes out once its hold time has run down. Until configure has given a channel count, the loops
 * over channels do nothing. The layout functions keep no state.
 */
#include "controls/meters/PeakLevels.h"

#include "SIMD/CpuFeatures.h"
#include "SIMD/FastMath.h"
#include "controls/drawing/ScaleMaths.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>

namespace Controls {

namespace {

// Rounds up to a multiple of four, so 5 channels get 8 slots. refresh hands peakBars four channels
// at a time and would otherwise run past the end of the buffers.
constexpr std::size_t paddedCount(int count)
{
    return static_cast<std::size_t>((count + 3) & ~3);
}

// The largest |sample| of the whole groups of a block; NaN samples are passed over (maxps
// answers its second operand when either is NaN).
float blockPeak(const float* samples, int frameCount, int groupFrames)
{
    // The loop below reads four samples per step, so groupFrames must be a multiple of four for
    // the reads to stay inside the whole groups.
    const int whole = frameCount - frameCount % groupFrames;
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 running = _mm_setzero_ps();
    for (int i = 0; i < whole; i += 4)
        running = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i), magnitude), running);
    // Folds the four lanes into one: the upper pair onto the lower, then lane 1 onto lane 0. {1,
    // 5, 2, 3} becomes {2, 5, ...} and then 5.
    running = _mm_max_ps(running, _mm_movehl_ps(running, running));
    running = _mm_max_ss(running, _mm_shuffle_ps(running, running, 1));
    return _mm_cvtss_f32(running);
}

}  // namespace

void PeakLevels::configure(int channelCount)
{
    _groupFrames = Synth::CpuFeatures::get(0).laneCount;
    if (channelCount > 0 && channelCount != _channelCount) {
        _maxBits = std::make_unique<std::atomic<std::uint32_t>[]>(static_cast<std::size_t>(channelCount));
        _peaks.assign(paddedCount(channelCount), 0.0f);
        _bars.assign(paddedCount(channelCount), 0);
        // resize, unlike assign, keeps the marks and hold times of the channels that remain, so a
        // lit clip mark survives a change of channel count.
        _clipped.resize(static_cast<std::size_t>(channelCount), false);
        _holdMs.resize(static_cast<std::size_t>(channelCount), 0);
        _channelCount = channelCount;
    }
    reset();
}

void PeakLevels::accumulate(int frameCount, const float* const* channels)
{
    if (frameCount <= 0)
        return;
    for (int c = 0; c < _channelCount; ++c) {
        const std::uint32_t bits =
            std::bit_cast<std::uint32_t>(blockPeak(channels[c], frameCount, _groupFrames));
        std::atomic<std::uint32_t>& slot = _maxBits[static_cast<std::size_t>(c)];
        std::uint32_t seen = slot.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop also ends when the slot already holds a
        // value at least as large.
        while (bits > seen && !slot.compare_exchange_weak(seen, bits, std::memory_order_relaxed)) {
        }
    }
    // Comes after the maxima, with release order: a refresh that reads this count with acquire
    // also sees the maxima raised before it.
    _frames.fetch_add(static_cast<std::uint32_t>(frameCount), std::memory_order_release);
}

void PeakLevels::startClock(std::chrono::nanoseconds now)
{
    _lastRefresh = now;
    _bClockStarted = true;
}

bool PeakLevels::refreshAt(std::chrono::nanoseconds now, int barExtent)
{
    if (!_bClockStarted)
        startClock(now);
    // Truncates to whole milliseconds: with ticks 16.7 ms apart the first counts 16, and the next
    // 17 because 0.7 was carried over.
    const std::int64_t elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - _lastRefresh).count();
    // The part of a millisecond left over counts toward the next refresh.
    _lastRefresh += std::chrono::milliseconds(elapsedMs);
    return refresh(elapsedMs, barExtent);
}

bool PeakLevels::refresh(std::int64_t elapsedMs, int barExtent)
{
    bool bChanged = false;
    const std::uint32_t frames = _frames.load(std::memory_order_acquire);
    // Without new frames the peaks and bars keep their last values; the clip holds further down
    // still run.
    if (frames != 0) {
        for (int c = 0; c < _channelCount; ++c) {
            const auto i = static_cast<std::size_t>(c);
            const float peak = std::bit_cast<float>(_maxBits[i].exchange(0, std::memory_order_relaxed));
            _peaks[i] = peak;
            if (peak >= 1.0f) {
                // A channel whose mark is already lit just has its hold renewed, which changes
                // nothing on screen.
                bChanged = bChanged || !_clipped[i];
                _clipped[i] = true;
                _holdMs[i] = s_clipHoldMs;
            }
        }
        // Frames that arrived since the load above are counted at the next refresh.
        _frames.fetch_sub(frames, std::memory_order_relaxed);
        std::int32_t bars[4];
        for (int c = 0; c < _channelCount; c += 4) {
            peakBars(&_peaks[static_cast<std::size_t>(c)], bars, 4, barExtent);
            for (int k = 0; k < 4; ++k) {
                std::int32_t& bar = _bars[static_cast<std::size_t>(c + k)];
                // The padding slots after the last channel are written too but must not report a
                // change.
                bChanged = bChanged || (c + k < _channelCount && bar != bars[k]);
                bar = bars[k];
            }
        }
    }
    for (int c = 0; c < _channelCount; ++c) {
        std::int32_t& hold = _holdMs[static_cast<std::size_t>(c)];
        if (hold > 0 && elapsedMs > 0) {
            if (elapsedMs < hold) {
                hold -= static_cast<std::int32_t>(elapsedMs);
            } else {
                hold = 0;
                _clipped[static_cast<std::size_t>(c)] = false;
                bChanged = true;
            }
        }
    }
    return bChanged;
}

void PeakLevels::reset()
{
    for (int c = 0; c < _channelCount; ++c)
        _maxBits[static_cast<std::size_t>(c)].store(0, std::memory_order_relaxed);
    _frames.store(0, std::memory_order_relaxed);
    std::fill(_peaks.begin(), _peaks.end(), 0.0f);
    std::fill(_bars.begin(), _bars.end(), 0);
}

void PeakLevels::clearPeaks()
{
    std::fill(_peaks.begin(), _peaks.end(), 0.0f);
}

void PeakLevels::clearClip(int channel)
{
    if (channel >= 0 && channel < _channelCount)
        _clipped[static_cast<std::size_t>(channel)] = false;
}

void peakBars(const float* peaks, std::int32_t* bars, int count, int extent)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 length = _mm_set1_ps(static_cast<float>(extent));
    for (int i = 0; i < count; i += 4) {
        // Maps a peak of 0..1 to 1..1024, whose log2 runs from 0 to 10; the factor 0.1 below
        // brings that back to 0..1. A peak of 0.5 gives 512.5, a logarithm of about 9 and so about
        // 90 of 100 pixels. Peaks above 1 are held at full length.
        const __m128 level =
            _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(1023.0f), _mm_min_ps(_mm_loadu_ps(peaks + i), one)));
        const __m128 log = Synth::FastLog2BitsSSE(_mm_castps_si128(level));
        // The conversion rounds to nearest even (the default rounding, which we never change).
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bars + i),
                         _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(log, _mm_set1_ps(0.1f)), length)));
    }
}

PeakMeterLayout layoutPeakMeter(int channelCount, bool sideBySide, int clientWidth, int clientHeight,
                                int frameWidth)
{
    PeakMeterLayout layout;
    layout.sideBySide = sideBySide;
    const int n = channelCount;
    const int axis = sideBySide ? clientWidth : clientHeight;
    if (n <= 0 || clientWidth <= 0 || (axis - n - 1) / n < 1)
        return layout;
    // Each of the n cells needs one separating pixel, plus one at the end. Two channels on 46
    // pixels give (46 - 3) / 2 = 21 per cell and an axisExtent of 2 * 22 + 1 = 45, so one pixel is
    // left over.
    const int g = (axis - n - 1) / n;
    layout.cell = g;
    layout.axisExtent = n * (g + 1) + 1;
    const int width = sideBySide ? layout.axisExtent : clientWidth;
    const int height = sideBySide ? clientHeight : layout.axisExtent;
    const int innerWidth = width - 2 * frameWidth, innerHeight = height - 2 * frameWidth;
    const int v = roundHalfAway(0.03f * static_cast<float>(sideBySide ? height : width));
    layout.clipLength = v;
    layout.clipMarks.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int o = i * (g + 1);
        layout.clipMarks[static_cast<std::size_t>(i)] =
            sideBySide ? PeakMeterLayout::Rect{o, 0, o + g, v}
                       : PeakMeterLayout::Rect{innerWidth - v, o, innerWidth, o + g};
    }
    // Leaves one pixel free between the clip marks and the bars.
    layout.barArea = sideBySide ? PeakMeterLayout::Rect{0, v + 1, innerWidth, innerHeight}
                                : PeakMeterLayout::Rect{0, 0, innerWidth - v - 1, innerHeight};
    return layout;
}

// With cells of 21 pixels, coordinates 0 to 21 give channel 0 and 22 gives channel 1, so a click
// on a separating pixel still finds a channel. Past the last channel the answer is -1.
int peakMeterChannelAt(int coordinate, int cell, int channelCount)
{
    if (coordinate < 0 || cell <= 0)
        return -1;
    // Cell k starts after k separating pixels, so the cells repeat every cell + 1 pixels.
    const int channel = coordinate / (cell + 1);
    return channel < channelCount ? channel : -1;
}

}  // namespace Controls
