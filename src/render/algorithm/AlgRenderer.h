#pragma once

#include "records/AlgID.h"
#include "render/algorithm/AlgKernels.h"

#include <algorithm>
#include <cstdint>

namespace Synth {

struct OperatorData;
struct PartData;
struct SteadyBatch;
struct VoiceBatch;

// The settings of the six operator steps for one kernel call, as the kernels use them.
struct OperatorStepSettings
{
    std::uint8_t wave[AlgID::s_operatorCount];            // waveform code; 0 is the plain sine
    std::uint8_t feedbackSource[AlgID::s_operatorCount];  // whose memory feeds the phase, 0..5
    float feedbackScale[AlgID::s_operatorCount];          // 4.5 from itself, 1.5 from another
    // The phase reduction of "Output Bit Depth": off at 24 bits; else the bits of (fraction of
    // the cycle + 1) that survive.
    std::uint8_t bReducePhase;
    std::uint32_t phaseMask;
};

// Binds a part's current algorithm to its three kernels and to the gain that evens out the
// number of carriers. It refers to the part's operator records ("Op1" first, the others following
// at a fixed distance) and to the part record, which outlive it; it owns nothing.
class AlgRenderer
{
public:
    static constexpr float s_selfFeedbackScale = 4.5f;
    static constexpr float s_crossFeedbackScale = 1.5f;
    static constexpr int s_fullBitDepth = 24;

    // Without an algorithm (-1) the kernels are null and the gain 0 until `setAlgorithm`.
    AlgRenderer(const OperatorData* pOperators, const PartData* pPart, AlgID algorithm);

    // Takes the kernels and gain of another algorithm. The same algorithm with another variant
    // changes nothing: the kernels depend on the algorithm alone.
    void setAlgorithm(AlgID algorithm);

    AlgID getAlgorithm() const { return _algorithm; }
    float getGain() const { return _gain; }
    AlgKernelSSE* getKernelSSE() const { return _pKernelSSE; }
    AlgKernelAVX* getKernelAVX() const { return _pKernelAVX; }
    AlgKernelAVX2* getKernelAVX2() const { return _pKernelAVX2; }

    // Batches of at most this many voices run through the per-voice kernels where those pay (up to
    // two voices in the 8-lane builds, one in the SSE build); larger ones through the
    // voices-in-lanes kernel. Both give the same numbers; 0 sends every batch through the
    // voices-in-lanes kernel. Set before rendering, never while a step runs.
    static constexpr int s_defaultVoiceKernelLimit = 2;
    void setVoiceKernelLimit(int voices) { _voiceKernelLimit = std::min(voices, s_algVoiceKernelVoices); }

    // Reads "Wave" and "FB In Op" of the six operators and the part's "Output Bit Depth" as they
    // stand now; the kernels call it once per call. A feedback source beyond the six operators is
    // taken as operator 6, a bit depth above 24 as 24 and one below 1 as 1, so no setting can
    // make a kernel read outside its blocks.
    void readStepSettings(OperatorStepSettings& settings) const;

    // The algorithm step: one step of the batch's voices, one voice per lane, through this
    // renderer's kernel of the build named by the suffix; writes the left and right sums of the
    // voices, each panned by its own pan, for the step's frames (4 floats each at pLeft and pRight
    // in the SSE build, 8 in the others). A field the batch shares is read from the batch for
    // every lane, filled or not, instead of from the voices. Each voice's feedback memory is read and written
    // back (the 8-lane builds also clear its floats 6 and 7). Lanes from the count on render silence into a
    // scratch memory. An empty batch, or a renderer without an algorithm, gives zeros and touches no voice.
    // Small batches go through the per-voice kernels instead, with the same result.
    void runSSE(const VoiceBatch& batch, float* pLeft, float* pRight) const;
    void runAVX(const VoiceBatch& batch, float* pLeft, float* pRight) const;
    void runAVX2(const VoiceBatch& batch, float* pLeft, float* pRight) const;
    // The same step for a batch whose voices hold still, which also takes the batch's state into
    // `steady` (see SteadyBatch) where it goes through the voices-in-lanes kernel; steady.count is
    // 0 where it does not. `moving`: bit n, operator n is on.
    void runTakingSteadySSE(const VoiceBatch& batch, std::uint8_t moving, SteadyBatch& steady, float* pLeft,
                            float* pRight) const;
    void runTakingSteadyAVX(const VoiceBatch& batch, std::uint8_t moving, SteadyBatch& steady, float* pLeft,
                            float* pRight) const;
    void runTakingSteadyAVX2(const VoiceBatch& batch, std::uint8_t moving, SteadyBatch& steady, float* pLeft,
                             float* pRight) const;
    // The next step of a steady batch taken by the same build: the same outputs, memories and
    // running phases the algorithm step and the voices' own steps would give.
    void runSteadySSE(SteadyBatch& steady, float* pLeft, float* pRight) const;
    void runSteadyAVX(SteadyBatch& steady, float* pLeft, float* pRight) const;
    void runSteadyAVX2(SteadyBatch& steady, float* pLeft, float* pRight) const;

private:
    const OperatorData* _pOperators;
    const PartData* _pPart;
    AlgID _algorithm;
    AlgKernelSSE* _pKernelSSE = nullptr;
    AlgKernelAVX* _pKernelAVX = nullptr;
    AlgKernelAVX2* _pKernelAVX2 = nullptr;
    AlgVoiceKernel* _pVoiceKernelSSE = nullptr;
    AlgVoiceKernel* _pVoiceKernelAVX = nullptr;
    AlgVoiceKernel* _pVoiceKernelAVX2 = nullptr;
    int _voiceKernelLimit = s_defaultVoiceKernelLimit;
    float _gain = 0.0f;
};

}  // namespace Synth
