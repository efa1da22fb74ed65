#pragma once

#include "synth/envelope/EnvelopeCore.h"
#include "synth/modulation/ModSourceEngine.h"

namespace Synth {

class ModEnvParams;

// The modulation envelope at run time ("ModEnv"): an envelope core (index 6) behind the modulator
// interface, scaled by its provider's note and velocity. Its keyboard level scaling is offset so
// that the loudest key of a linear scaling sits at 1.0. The part's kind is shared by the voices
// that read it; a voice's kind runs with the voice's note.
class EnvelopeRuntime : public ModSourceEngine
{
public:
    // level 0: the process's processor level.
    EnvelopeRuntime(ModProvider& provider, ModEnvParams& group, const OversamplingFilterCache& rateRecord,
                    bool bPerVoice, std::int32_t level = 0);

    void reset() override;
    // Starts over at stage 1 (the kernel values keep theirs).
    void restart(bool bContinue) override;
    // The scalings named by `mask` (EnvelopeGroup's bits; 63 all) from the provider's note.
    void applySettings(std::uint8_t mask) override;
    // Resets the release rate, takes the retrigger bit from the note's start kind, then as every
    // modulator.
    void trigger(const Note& note, bool bRestart, bool bContinue) override;
    std::uint8_t takeChanged() override;

    // One step of the envelope into the output vector (values times the amplitude scale, within
    // -1..1). bUpdate re-reads the rate modulation: the caller sets it on control steps and
    // whenever the group's rate modulation is routed.
    void renderSSE(bool bUpdate) override;
    void renderAVX(bool bUpdate) override;
    void renderAVX2(bool bUpdate) override;

    bool isFinished() const { return _core.isFinished(); }

    // Whether a note-off may release this envelope under `voiceMode` (as the part took it at its
    // last mask update): a looping envelope in "Mono Run" is released only from its sustain stage.
    bool canRelease(std::uint8_t voiceMode) const;
    void release(const Note& note) { _core.release(note); }

    EnvelopeCore& getCore() { return _core; }
    const EnvelopeCore& getCore() const { return _core; }
    ModEnvParams& getGroup() const { return _group; }

private:
    ModEnvParams& _group;
    EnvelopeCore _core;
};

}  // namespace Synth
