#pragma once

#include "Effects/FxReverbParams.h"
#include "SIMD/AlignedFloatBuffer.h"
#include "render/effects/FxUnit.h"
#include "render/effects/ReverbState.h"

#include <cstdint>

namespace Synth {

// The reverb behind all parts: its "FX Reverb" group, its 72 delay lines and the tables and state
// its block kernels run on. Built with the engine, set up when the engine is configured and
// whenever the channel count or the rate changes; rendered by the block driver, under the engine
// mutex, while it is active.
class Reverb : public FxUnit
{
public:
    static constexpr int s_shortLineCount = 36;
    static constexpr int s_midLineCount = 27;
    static constexpr int s_longLineCount = 9;
    // Lengths in samples, the same at every rate. Group g (one per network channel) has short
    // lines 4g..4g+3, middle lines 3g..3g+2 and long line g.
    static const std::uint32_t s_reverbShortLengths[s_shortLineCount];
    static const std::uint32_t s_reverbMidLengths[s_midLineCount];
    static const std::uint32_t s_reverbLongLengths[s_longLineCount];

    // The engine's two reverb-send channels at the current step; the render overwrites them with
    // the wet signal.
    struct Sends
    {
        float* pLeft;
        float* pRight;
    };

    // `level` picks the build (1 SSE, 2 AVX, any other value AVX2 with FMA); 0 takes the
    // processor level. The caller makes sure the processor runs the build it asks for.
    explicit Reverb(GroupParamT* pParent, std::int32_t level = 0);
    ~Reverb() override;
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;

    // Runs the set-up of the reverb's level. A sample rate below 1 or a negative channel count
    // is refused with std::invalid_argument; when the lines cannot be allocated it throws
    // std::bad_alloc. Either way the reverb stays as it was.
    void setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t option = 0) override;
    void setupSSE(std::int32_t channelCount, std::int32_t sampleRate);
    void setupAVX(std::int32_t channelCount, std::int32_t sampleRate);

    // True while "On" is set, for the pass that notices it was switched off (its change flag),
    // and while the output fades out after that.
    bool isActive() const override;

    // One step of `count` frames (1 to the lane count of the reverb's build) in that build.
    void render(Sends sends, int count);
    void renderSSE(Sends sends, int count);
    void renderAVX(Sends sends, int count);
    void renderAVX2(Sends sends, int count);

    FxReverbParams& params() { return _params; }
    std::int32_t level() const { return _level; }
    std::int32_t laneCount() const { return _level == 1 ? 4 : 8; }
    std::int32_t channelCount() const { return _channelCount; }
    std::int32_t sampleRate() const { return _sampleRate; }
    bool isTailRunning() const { return _state.bFading != 0; }
    const ReverbKernelState& state() const { return _state; }
    ReverbKernelState& state() { return _state; }
    const AlignedFloatBuffer& shortLine(int index) const { return _shortLines[index]; }
    const AlignedFloatBuffer& midLine(int index) const { return _midLines[index]; }
    const AlignedFloatBuffer& longLine(int index) const { return _longLines[index]; }

private:
    using SetupFn = void (Reverb::*)(std::int32_t, std::int32_t);
    using RenderFn = void (Reverb::*)(Sends, int);

    void setupForLanes(int lanes, std::int32_t channelCount, std::int32_t sampleRate);
    void allocateLines();
    void computeRateTables(int lanes, std::int32_t sampleRate);
    void clearRunningState();
    void resyncSmoothers();
    void clearLines();
    // Takes the change flags and values of the group for one render call.
    ReverbControls takeControls();

    std::int32_t _level;
    SetupFn _pSetup;
    RenderFn _pRender;
    FxReverbParams _params;
    std::int32_t _channelCount = 0;
    std::int32_t _sampleRate = 0;
    ReverbKernelState _state{};
    AlignedFloatBuffer _shortLines[s_shortLineCount];
    AlignedFloatBuffer _longLines[s_longLineCount];
    AlignedFloatBuffer _midLines[s_midLineCount];
};

// The engine's reverb.
class EngineReverb final : public Reverb
{
public:
    using Reverb::Reverb;
};

}  // namespace Synth
