#pragma once

#include "records/ModProvider.h"
#include "render/algorithm/AlgStep.h"
#include "synth/envelope/EnvelopeCore.h"
#include "synth/modulation/EnvelopeRuntime.h"
#include "synth/modulation/LfoEngine.h"
#include "synth/modulation/RampRecord.h"
#include "synth/modulation/SnHEngine.h"
#include "synth/voice/Note.h"
#include "synth/voice/VoiceOperator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

namespace Synth {

class EditorNotifier;
class OperatorEnvelopeFeed;
class PartEngine;
struct PartData;
struct VoiceStepPlan;

// One voice of a part: everything a sounding note needs that the part does not share. Six
// operator states and envelopes, its own LFO1, LFO2, modulation envelope and sample-and-hold, its
// note, and the modulators it reads during the note: its own, or the part's shared ones, chosen
// when it starts. It is also a modulation provider, serving its own values to its operators and
// modulators.
//
// A voice never moves once made (the part reserves every voice it can have), so the records the
// algorithm step reads may point into it. Touched only by the thread that renders its part, or
// under the part's mutex.
class alignas(32) Voice final : public ModProvider
{
public:
    enum State : std::uint8_t
    {
        Off = 0,
        Playing = 1,
        Releasing = 2,
        Finished = 3,
    };
    static constexpr int s_modulatorCount = 4;
    static constexpr int s_lanes = 8;

    // The part's voice vector places voices on 32-byte boundaries with this allocator.
    template <class T> struct AllocatorT
    {
        using value_type = T;
        static constexpr std::align_val_t s_alignment{32};
        AllocatorT() noexcept = default;
        template <class U> AllocatorT(const AllocatorT<U>&) noexcept {}
        T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), s_alignment)); }
        void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, s_alignment); }
        template <class U> bool operator==(const AllocatorT<U>&) const noexcept { return true; }
    };
    using Allocator = AllocatorT<Voice>;

    // Raises std::logic_error when the voice does not lie on a 32-byte boundary.
    Voice(int index, PartEngine& part);
    // A copy is a new voice of the same index and part; nothing else is copied.
    Voice(const Voice& other);
    Voice& operator=(const Voice&) = delete;
    ~Voice();

    // Off, every envelope and modulator idle.
    void reset();
    // Starts the note the allocator hands over (see the start kinds of Note): restarts the
    // envelopes, tunes the operators (with portamento when the part asks for it), sets the start
    // phases of a new note, glides the operator levels of a restarted one, and binds the
    // modulators. `start` serves the 8-lane builds, `startSSE` the 4-lane one.
    void start(const Note& note);
    void startSSE(const Note& note);
    // Tunes `op` to the voice's note: frequency, phase increments and, with bGlideOn and a changed
    // pitch, a portamento glide from the pitch it sounds at now. `tuneOperator` serves the 8-lane
    // builds, `tuneOperatorSSE` the 4-lane one.
    void tuneOperator(VoiceOperator& op, bool bGlideOn);
    void tuneOperatorSSE(VoiceOperator& op, bool bGlideOn);
    // Binds modulator k to the voice's own instance when the part runs it per voice ("Voice Mode"
    // 2), else to the part's; answers whether it is the voice's own.
    bool bindModSource(int k);

    // One step of L frames at the part's oversampled rate in the build named by the suffix: the
    // voice's modulators, note values, detune and pan, the control-step work (bTick), and the six
    // operators, whose vectors the algorithm step then reads. The state becomes Finished once no
    // operator keeps the voice alive. pNotifier: given to the part's newest voice only, whose
    // envelopes feed the editor.
    void renderSSE(int subStep, bool bTick, std::uint8_t rateModulatedMask, std::uint8_t perVoiceMask,
                   EditorNotifier* pNotifier);
    void renderAVX(int subStep, bool bTick, std::uint8_t rateModulatedMask, std::uint8_t perVoiceMask,
                   EditorNotifier* pNotifier);
    void renderAVX2(int subStep, bool bTick, std::uint8_t rateModulatedMask, std::uint8_t perVoiceMask,
                    EditorNotifier* pNotifier);
    // The step of a voice that holds still (see steadyCourse) while nothing it reads moves: exactly
    // what the whole step would change, its phases (the operators of `moving` advance, the
    // others wrap again) and its sample count.
    void renderStillSSE(std::uint8_t moving);
    void renderStillAVX(std::uint8_t moving);
    void renderStillAVX2(std::uint8_t moving);
    // The note-off with `releaseVelocity`.
    void release(std::uint8_t releaseVelocity);

    // ModProvider.
    Note& getNote() override { return _note; }
    float getVelocityScale(int op) override;
    void getSourceValueSSE(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getSourceValueAVX(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getSourceValueAVX2(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getDestinationSumSSE(int destination, float* pOut) override;
    void getDestinationSumAVX(int destination, float* pOut) override;
    void getDestinationSumAVX2(int destination, float* pOut) override;

    // The voice's source values in the build named by the suffix (the provider slots forward
    // here). Modulators 0..3 are evaluated once per step and kept; each reads 0 until the last
    // stretch of its delay (a second, or the whole delay when shorter), fades in over that
    // stretch along the square of a straight ramp, so the delay ends without a step, and gives
    // its whole value from the end of the delay on.
    void getModSourceSSE(int source, int polarity, bool bStepLevel, float* pOut);
    void getModSourceAVX(int source, int polarity, bool bStepLevel, float* pOut);
    void getModSourceAVX2(int source, int polarity, bool bStepLevel, float* pOut);

    // A new step begins: every modulator value is computed afresh.
    void clearModulatorCache() { _cachedModulators = 0; }

    int getIndex() const { return _index; }
    std::uint8_t getState() const { return _state; }
    void setState(std::uint8_t state) { _state = state; }
    bool isStarted() const { return _bStarted != 0; }
    std::int32_t getSampleCounter() const { return _sampleCounter; }
    void advanceSampleCounter(int samples) { _sampleCounter += samples; }
    // The delay of modulator k in use, in samples (its amplitude-scaling block).
    std::int32_t getModulatorDelay(int k) const;
    // Whether modulator k still reads 0: the voice has not reached the fade-in that ends its delay.
    bool isModulatorSilent(int k) const
    {
        const std::int32_t delay = getModulatorDelay(k);
        return _sampleCounter < delay - std::min(delay, _fadeLength);
    }
    PartEngine& getPart() const { return *_pPart; }

    VoiceOperator& getOperator(int i) { return _operators[i]; }
    EnvelopeCore& getEnvelope(int i) { return _envelopes[i]; }
    // The voice's own instance of modulator k (0 LFO1, 1 LFO2, 2 modulation envelope, 3
    // sample-and-hold).
    ModSourceEngine& getOwnModulator(int k);
    // The instance of modulator k the voice reads during its note.
    ModSourceEngine& getModulator(int k) const { return *_pModulators[k]; }
    LfoEngine& getLfo(int i) { return i == 0 ? _lfo1 : _lfo2; }
    EnvelopeRuntime& getModEnv() { return _modEnv; }
    SnHEngine& getSnH() { return _snh; }

    // What the algorithm step reads of this voice.
    const AlgVoiceLanes& getLanes() const { return _lanes; }
    // The detune offset (vector 0) and pan position (vector 1) of each frame of the step.
    float* getDetunePan() { return _detunePan; }
    // The running phase of each operator in radians (elements 6 and 7 stay 0); within [0, 2pi)
    // after every render.
    float* getPhases() { return _phases; }

    // How the voice's next steps move while nothing they read changes, read after its step with
    // the plan that step read. Still: they only move its phases as this one did (what a steady
    // batch does for it; see SteadyBatch): no modulator of its own, no unison values to move, no
    // pan glide, nothing routed to its detune or pan, and every operator off or plain, holding
    // its sustain at the levels `sustain` (one per operator), its scale and the part's amplitude
    // frames (the build's `lanes` of them), which its step found last. Curves: the same, except
    // that some plain operators walk the curve of a timed segment (in its middle, with the
    // envelope's own level scale and no pitch glide), which a batch can draw for it too. Moves:
    // anything else.
    enum class Course : std::uint8_t
    {
        Moves,
        Curves,
        Still,
    };
    Course steadyCourse(const VoiceStepPlan& plan, std::uint8_t perVoiceMask, const float* pSustain,
                        int lanes) const;
    // Lane `lane` of a batch that walks curves (`lanes` frames a step, cleared by clearCurves),
    // from a voice whose course with `plan` is Curves or Still: each walking operator's curve, progress,
    // rates and level scales, and where its envelope keeps what the batch writes back. Lowers the batch's
    // curve steps to the curves' own.
    void laneCurves(const VoiceStepPlan& plan, SteadyBatch& batch, int lane, int lanes);

private:
    void startVoice(const Note& note);
    // The tuning of every build: the lane vectors are written for 8 lanes.
    void tune(VoiceOperator& op, bool bGlideOn);
    // The scalar parts of a render: the modulators' commands of a control step, and its envelope
    // rescaling and retuning.
    void applyModulatorCommands();
    void applyControlStep();
    // Operator `index`'s step in the build named by the suffix, with what the part's voices share in
    // this step (`plan`) and the frequency factor of the voice's detune (pDetuneFactor, one float
    // per frame), which every operator whose own pitch does not move takes as it is; answers
    // whether the operator lets the voice finish (it is off, a modulator, or a carrier whose
    // envelope ended at level 0). Defined with the voice step, into which it is inlined.
    inline bool renderOperatorSSE(int index, const VoiceStepPlan& plan, bool bTick,
                                  const float* pDetuneFactor, OperatorEnvelopeFeed* pFeed);
    inline bool renderOperatorAVX(int index, const VoiceStepPlan& plan, bool bTick,
                                  const float* pDetuneFactor, OperatorEnvelopeFeed* pFeed);
    inline bool renderOperatorAVX2(int index, const VoiceStepPlan& plan, bool bTick,
                                   const float* pDetuneFactor, OperatorEnvelopeFeed* pFeed);
    // The editor's envelope feed of operator op, or none (kept out of the kernels, which must not
    // carry the notifier's inline code).
    static OperatorEnvelopeFeed* s_operatorFeed(EditorNotifier* pNotifier, int op);

    std::uint8_t _index;
    std::uint8_t _state = Off;
    std::uint8_t _bStarted = 0;
    std::int32_t _sampleCounter = 0;
    // The longest fade-in that ends a modulator's delay: a second at the part's rendering rate.
    std::int32_t _fadeLength = 1;
    // Bit k: modulator k's values of this step are in the cache (one byte, so that the step
    // clears it with one store).
    std::uint8_t _cachedModulators = 0;
    PartEngine* _pPart;
    // The part's plain settings record, which the renders read every step.
    PartData* _pData;
    VoiceOperator _operators[6];
    // The feedback memory of the six operators (two spare floats): the algorithm step's state.
    alignas(32) float _feedback[s_lanes] = {};
    alignas(32) float _phases[s_lanes] = {};
    EnvelopeCore _envelopes[6];
    alignas(32) float _detunePan[2 * s_lanes] = {};
    // The frequency factor of the detune in each frame, as the last step computed it.
    alignas(32) float _detuneFactor[s_lanes] = {};
    alignas(32) float _modulatorCache[s_modulatorCount][s_lanes] = {};
    LfoEngine _lfo1;
    LfoEngine _lfo2;
    EnvelopeRuntime _modEnv;
    SnHEngine _snh;
    Note _note;
    ModSourceEngine* _pModulators[s_modulatorCount];
    // What the sample-and-hold in use samples: the outputs of the LFOs and envelope in use.
    SnHEngine::SourceRef _modOutputs[3] = {};
    const float* _pModEnvOutput;
    RampRecord _panGlide{0.0f, 0.0f};
    AlgVoiceLanes _lanes;
};

}  // namespace Synth
