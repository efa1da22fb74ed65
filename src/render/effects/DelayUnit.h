#pragma once

#include "SIMD/AlignedFloatBuffer.h"
#include "render/effects/DelayKernel.h"
#include "render/effects/FxUnit.h"
#include "render/smoothing/ModDestContext.h"

#include <cstdint>

class FxDelayParams;

namespace Synth {

// The part's delay: one ring line of up to five seconds holding both channels. The delayed signal,
// scaled by "Level", is added to the dry signal; the input plus "Feedback" times the delayed signal
// goes back into the line, routed by "Mode" (stereo, mono, stereo or mono ping-pong), through a
// soft limit that leaves levels up to 0.75 alone and keeps the line below full scale. A change of
// "Time" (seconds or a tempo division) while the delay runs glides the read point to the new length
// like a tape delay; switching "On" on refills the line for one delay time and fades in over
// another (a silent line needs neither: the echoes sound at once; during a fade the delayed signal
// rises again from where it is), switching it off fades out over a second. Rendered while "On" is
// on, while a change of "On" is pending, or while such a fill or fade runs.
//
// Threads: built and set up by the part during configuration; rendered by the part render under
// the part mutex. It reads its parameters without locks and takes their change flags.
class DelayUnit final : public FxUnit
{
public:
    static constexpr float s_maxSeconds = 5.0f;
    // The fastest change of the delay length while it glides, in frames per frame.
    static constexpr float s_topGlideSpeed = 0.999f;

    // The unit must lie on a 32-byte boundary (its owner allocates it so); a misaligned unit stops
    // the program.
    explicit DelayUnit(FxDelayParams& group, const ModDestContext* pModDest = nullptr);

    // A new rate gets a line for the longest delay at `sampleRate`: a whole number of 8-frame blocks
    // per channel, both channels in one line. Any call stops the delay (a later time change jumps
    // instead of gliding), takes the delay time as it stands and silences the line. When the line
    // cannot be allocated it throws std::bad_alloc.
    void setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t option = 0) override;
    bool isActive() const override;

    // One step of the part's two host-rate channels, in place, in the build named by the suffix
    // (`frameCount` is the build's lane count).
    void renderSSE(float* const* ppChannels, int frameCount);
    void renderAVX(float* const* ppChannels, int frameCount);
    void renderAVX2(float* const* ppChannels, int frameCount);
    // The line falls silent (processing resumes). A line that has not been rendered into since it
    // was made or last cleared is left alone: at high rates it runs to megabytes, and hosts
    // reconfigure and resume often.
    void clearLine();

    FxDelayParams& getGroup() const { return _group; }
    const AlignedFloatBuffer& getLine() const { return _line; }
    // Whoever may write into the line makes it need a clear again.
    AlignedFloatBuffer& getLine()
    {
        _bLineSilent = false;
        return _line;
    }
    std::int32_t getSampleRate() const { return _sampleRate; }
    // Frames per channel the line holds.
    std::int32_t getCapacity() const { return _state.capacity; }
    // The delay length in frames (a whole number of steps).
    std::int32_t getDelayFrames() const { return _state.delayFrames; }
    bool isRunning() const { return _bRunning != 0; }
    bool isGliding() const { return _state.bGliding != 0; }
    const DelayState& getState() const { return _state; }

private:
    template <int Level> void render(float* const* ppChannels, int frameCount);
    // Recomputes the delay length for steps of `lanes` frames; while the delay runs, a new length
    // starts or redirects a glide.
    void updateDelayTime(int lanes);
    // Moves the lane offsets of one step along the glide.
    void glideStep(int lanes);
    // The glide's deceleration that brings the speed back to the start speed at the target, and
    // the acceleration that brings it from `speed` to the top speed halfway to the target.
    void beginDeceleration(float remaining);
    void beginAcceleration(float remaining, float speed);
    void takeOnOff();

    DelayState _state{};
    AlignedFloatBuffer _line;
    FxDelayParams& _group;
    const ModDestContext* const _pModDest;
    std::int32_t _sampleRate = 0;
    // No sample of the line has been written since it was allocated or cleared.
    bool _bLineSilent = false;
    // The lane count the delay length was rounded for.
    std::int32_t _lanes = 0;
    // The tempo the delay length was last computed at, so that a tempo change made while the delay
    // was not rendered still counts.
    float _timeTempo = 0.0f;
    std::uint8_t _bRunning = 0;
    // The glide: the position of the last lane written, the target offset, and the speed profile.
    double _glidePosition = 0.0;
    float _targetOffset = 0.0f;
    float _remaining = 0.0f;
    float _speed = 0.0f;
    float _direction = 1.0f;
    float _topSpeed = s_topGlideSpeed;
    float _startSpeed = 0.0f;
    float _acceleration = 0.0f;
    float _risingAcceleration = 0.0f;
    float _fallingAcceleration = 0.0f;
};

}  // namespace Synth
