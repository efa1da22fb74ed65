#pragma once

#include <cstdint>

namespace Synth {

class OperatorParams;
class Voice;

// One FM operator of a voice as the renders see it. The voice start tunes it (frequency, phase
// increments, portamento glide, level glide); the operator render fills the first four lane
// vectors each step (feedback amount, phase, depth, output level), which the algorithm step
// gathers voice by voice. Feedback amount and depth are written only in a step where the voice
// modulates them: otherwise the part's plan owns them for every voice (VoiceStepPlan::shareFields)
// and these vectors keep stale values nobody reads. A steady operator's step (SteadyLevel) leaves
// its output level as the last step wrote it, which is what the step would write again. The
// vectors are sized for 8 lanes (the SSE build uses the first 4 of each) and lie on 32-byte
// boundaries so that every build reads them with aligned loads.
class alignas(32) VoiceOperator
{
public:
    static constexpr int s_laneVectors = 6;
    static constexpr int s_lanes = 8;
    // The lane vectors in their order; the algorithm step reads the first four.
    enum class Lane : std::uint8_t
    {
        FeedbackAmount = 0,
        Phase = 1,
        Depth = 2,
        Amplitude = 3,
        // Lane k: (k + 1) x the phase step of one frame, in radians.
        PhaseIncrement = 4,
        // Lane k: (k + 1) x the glide step of one frame, in octaves.
        GlideRamp = 5,
    };

    // The level glide of a restarted note: from the amplitude scaling the operator had toward the
    // one the new note gives, 0.001 per frame.
    struct LevelGlide
    {
        float current = 0.0f;
        float target = 0.0f;
        std::uint8_t bSettled = 1;
    };

    // What the operator's output level was last computed from while it held a plain sustain (no
    // routed modulation, no glide of pitch or level): the sustain level, the envelope's amplitude
    // scale and the part's amplitude frames. While a step finds the same three, the level it
    // would compute is the one already in the Amplitude vector, so the step only advances the
    // phase. Dropped by the voice's start and by any step that computes the level the long way
    // outside such a sustain.
    struct SteadyLevel
    {
        alignas(32) float amplitude[8] = {};
        float sustain = 0.0f;
        float scale = 0.0f;
        std::uint8_t bHeld = 0;
    };

    // Raises std::logic_error when the object does not lie on a 32-byte boundary.
    VoiceOperator(int index, OperatorParams& group, Voice& voice);
    VoiceOperator(const VoiceOperator&) = delete;
    VoiceOperator& operator=(const VoiceOperator&) = delete;

    int getIndex() const { return _index; }
    OperatorParams& getGroup() const { return _group; }
    Voice& getVoice() const { return _voice; }

    // Hz; 0 is a silent operator whose phase stands still.
    float getFrequency() const { return _frequency; }
    void setFrequency(float frequency) { _frequency = frequency; }
    // The portamento offset in octaves from the tuned frequency; it moves toward 0 and stops there.
    float getGlideOffset() const { return _glideOffset; }
    void setGlideOffset(float octaves) { _glideOffset = octaves; }
    LevelGlide& levelGlide() { return _levelGlide; }
    const LevelGlide& levelGlide() const { return _levelGlide; }
    SteadyLevel& steadyLevel() { return _steadyLevel; }
    const SteadyLevel& steadyLevel() const { return _steadyLevel; }

    float* lanes(Lane lane) { return _lanes[static_cast<int>(lane)]; }
    const float* lanes(Lane lane) const { return _lanes[static_cast<int>(lane)]; }
    // The first 32 floats: the four vectors the algorithm step reads.
    const float* stepLanes() const { return _lanes[0]; }

private:
    std::int8_t _index;
    float _frequency = 0.0f;
    OperatorParams& _group;
    Voice& _voice;
    float _glideOffset = 0.0f;
    alignas(32) float _lanes[s_laneVectors][s_lanes] = {};
    LevelGlide _levelGlide;
    SteadyLevel _steadyLevel;
};

}  // namespace Synth
