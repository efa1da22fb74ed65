#pragma once

#include <cstdint>

namespace Synth {

class AmpScalingBlock;
class ModProvider;
class Note;
class OversamplingFilterCache;

// A modulator at run time: LFO1, LFO2, the modulation envelope or the sample-and-hold. Every part
// runs one of each, shared by its voices, and every voice runs its own; the part decides per
// modulator which one a voice reads. Both kinds are this one class family, told apart by the
// per-voice flag given at construction:
//  - the part's kind (bPerVoice false) counts the routings that read it (addUse, useCount) and
//    answers isStepShared from its rate record; its output block holds three vectors;
//  - a voice's kind ignores uses (useCount 0, isStepShared false); its output block holds two.
//
// The output block is lane-major, one vector per row at the processor level's lane count (4 floats
// apart in the SSE build, 8 in the others): vector 0 the raw output the render writes, vector 1
// the scaled output the evaluation keeps, and, for the part's kind only, vector 2 the value once
// per host step. Storage for 8 lanes is kept either way; the object is 32-byte aligned.
//
// All operations run on the thread that renders the part.
class alignas(32) ModSourceEngine
{
public:
    static constexpr int s_blockFloats = 24;  // three vectors of 8 lanes
    // Positions of addUse and useCount.
    static constexpr int s_perSample = 0;
    static constexpr int s_perStep = 1;

    enum class Kind : std::uint8_t
    {
        Lfo1 = 0,
        Lfo2 = 1,
        Envelope = 2,
        SampleAndHold = 3
    };

    virtual ~ModSourceEngine() = default;
    ModSourceEngine(const ModSourceEngine&) = delete;
    ModSourceEngine& operator=(const ModSourceEngine&) = delete;

    // Clears the output block (two or three vectors by kind), then the modulator's own reset.
    virtual void reset() = 0;
    // Starts the modulator over; bContinue carries on from where the output is (LFO).
    virtual void restart(bool bContinue) = 0;
    // Recomputes what the set bits of `mask` name; 63 means everything.
    virtual void applySettings(std::uint8_t mask) = 0;
    // A note starts the modulator: when bRestart, restart(bContinue); then applySettings(63).
    virtual void trigger(const Note& note, bool bRestart, bool bContinue);
    // A routing that reads the modulator begins (bAdd) or ends, per pos (s_perSample, s_perStep).
    virtual void addUse(bool bAdd, int pos);
    virtual int useCount(int pos) const;
    // The part's kind: a per-step routing reads it while the part oversamples.
    virtual bool isStepShared() const;
    // Takes and clears the change mask of the modulator's group.
    virtual std::uint8_t takeChanged() = 0;

    // One step of the processor level's lane count into vector 0 of the output block (raw
    // output); bRestartRate recomputes the rate first.
    virtual void renderSSE(bool bRestartRate) = 0;
    virtual void renderAVX(bool bRestartRate) = 0;
    virtual void renderAVX2(bool bRestartRate) = 0;

    // The modulator's value as a routing reads it, in the build named by the suffix (4 floats to
    // pOut in the SSE build, 8 in the others): the first evaluation of a step scales the raw
    // output by the amplitude-scaling rows and keeps it; later ones in the same step return the
    // kept value, or the step-level vector when bStepLevel. Then the polarity (0 bipolar, 1
    // monopolar, any other rectified).
    void evaluateSSE(int polarity, bool bStepLevel, float* pOut);
    void evaluateAVX(int polarity, bool bStepLevel, float* pOut);
    void evaluateAVX2(int polarity, bool bStepLevel, float* pOut);
    // The render of a new step makes the next evaluation scale again.
    void clearEvaluated() { _bEvaluated = 0; }
    bool isEvaluated() const { return _bEvaluated != 0; }

    // The output block (see above).
    float* getOutput() { return _block; }
    const float* getOutput() const { return _block; }
    // Where the modulator's step output is for a sample-and-hold that samples it: the output block,
    // except for an LFO with an edged wave (LfoEngine). The reference itself stays put, so a
    // sampler keeps its address (SnHEngine::SourceRef) while the LFO moves it.
    float* const& outputRef() const { return _pOutputRef; }

    Kind getKind() const { return _kind; }
    ModProvider& getProvider() const { return _provider; }
    const OversamplingFilterCache& getRateRecord() const { return _rateRecord; }
    AmpScalingBlock& getAmpScaling() const { return _ampScaling; }
    // The processor level whose builds reset and restart run (1 SSE, 2 AVX, 3 AVX2): the one given
    // at construction, else the process's, asked only when first needed, so that building a
    // modulator never settles the level before the engine has chosen it.
    std::int32_t getLevel() const;
    // The lane count of that level.
    int getLanes() const { return getLevel() == 1 ? 4 : 8; }

    // One amplitude-scaling row as the evaluation reads it.
    struct ScalingRow
    {
        int source;
        float amount;
    };
    // The rows in use (at most two) into pRows; answers their count.
    int getScalingRows(ScalingRow* pRows) const;

protected:
    // level 0: the process's processor level (see getLevel).
    ModSourceEngine(ModProvider& provider, AmpScalingBlock& ampScaling,
                    const OversamplingFilterCache& rateRecord, bool bPerVoice, Kind kind, std::int32_t level);

    // Zeroes the vectors of the output block that this kind holds.
    void clearOutput();
    void setOutputRef(float* pOutput) { _pOutputRef = pOutput; }

private:
    alignas(32) float _block[s_blockFloats] = {};
    float* _pOutputRef = _block;
    ModProvider& _provider;
    AmpScalingBlock& _ampScaling;
    const OversamplingFilterCache& _rateRecord;
    const std::uint8_t _bPerVoice;
    const Kind _kind;
    std::uint8_t _bEvaluated = 0;
    const std::int32_t _level;
    std::int32_t _useCounts[2] = {0, 0};
};

}  // namespace Synth
