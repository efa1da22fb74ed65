#pragma once

#include "Effects/FxChorusParams.h"
#include "Effects/FxDelayParams.h"
#include "Effects/FxOverdriveParams.h"
#include "Parameters/ControllingParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/ParameterFloatPosNeg.h"
#include "Parameters/RootGroupParam.h"
#include "records/PartData.h"
#include "synth/params/groups/LfoParams.h"
#include "synth/params/groups/ModEnvParams.h"
#include "synth/params/groups/ModMatrixGroup.h"
#include "synth/params/groups/OperatorOwner.h"
#include "synth/params/groups/OperatorParams.h"
#include "synth/params/groups/PartEngineAccess.h"
#include "synth/params/groups/SnHParams.h"
#include "synth/params/values/AlgorithmParam.h"
#include "synth/params/values/NoteParam.h"
#include "synth/params/values/PartChoiceParams.h"
#include "synth/params/values/PartIntChoiceParam.h"
#include "synth/params/values/PortamentoRateParam.h"

#include <array>
#include <iosfwd>
#include <memory>
#include <vector>

namespace Synth {

class SynthParams;

// A float of the part whose reset to zero gives a value of its own (0 dB, 440 Hz).
class PartFloatParam : public BoundFloatPos
{
public:
    PartFloatParam(GroupParamT* pOwner, const char* name, const FloatParamSpec& spec, float zero,
                   BoundValueT<float>::Arg storage)
        : BoundFloatPos(pOwner, name, spec, storage), _zero(zero)
    {}
    float getZeroValue() const override { return _zero; }

private:
    const float _zero;
};

// The root group "Part" of one part: the part-level settings and the part's groups (LFOs,
// sample-and-hold, modulation envelope, six operators, three effects, modulation matrix), and the
// record the engine part reads. It joins the synth's root, which numbers its parameters for the
// host, and leaves it before anything of it is destroyed. Structural changes (the algorithm, the
// operators' routes) run under the engine part's mutex when one is bound.
class PartParams : public RootGroupParam, public PartEngineLink, public OperatorOwner
{
public:
    // pEngine is null for a part that exists only as data; the effect groups belong to the caller.
    PartParams(PartEngineAccess* pEngine, SynthParams* pSynth, FxDelayParams& delay,
               FxOverdriveParams& overdrive, FxChorusParams& chorus);

    // The same part building and owning its effect groups.
    PartParams(PartEngineAccess* pEngine, SynthParams* pSynth);
    ~PartParams() override;

    // Leaves the synth's numbering; afterwards no host lookup reaches this part. Idempotent. The
    // destructor calls it; a class derived from this one calls it first in its own destructor, so
    // that no lookup in flight sees the object while its destruction has begun.
    void leaveSynth();

    // Group operations.
    std::vector<ParamGroupListener*> getParamListeners(const ParameterBase* pParam) const override;
    bool readHeader(std::istream& is, LoadContext& lc) override;
    void readChildGroups(std::istream& is, LoadContext& lc) override;
    void applyValues(LoadContext& lc) override;

    // Numbers the part's tree for the host from base on.
    void assignHostIndices(int base);
    ParameterBase* getHostParamAt(int item) const;

    // The randomise of a whole part: intensity and amount 0..1.
    void randomise(float intensity, float amount, const ParamChangeContext* pContext);

    ParameterFloatPos& getSampleRateParam() { return _sampleRate; }
    PartEngineAccess* getEngine() const { return _pEngine; }
    AlgorithmParam& getAlgorithm() { return algorithm; }
    std::array<OperatorParams*, 6> getOperators();
    const std::array<EnvelopeGroup*, 7>& getEnvelopes() const { return _envelopes; }
    void setPartFlag(bool bSet) { _bPartFlag = bSet; }

    // PartEngineLink: "Algorithm".
    bool isBound() const override { return _pEngine != nullptr; }
    std::mutex& getMutex() override { return _pEngine->getMutex(); }
    void changed(ParameterBase*) override { algorithmChanged(); }
    void algorithmChanged();

    // OperatorOwner.
    PartData& getPartData() override { return _data; }
    AlgorithmParam& getAlgorithmParam() override { return algorithm; }
    PartEngineAccess* getEngineAccess() override { return _pEngine; }
    OperatorParams* getOperatorGroup(int opIndex) override
    {
        return _ops[static_cast<std::size_t>(opIndex)].get();
    }
    float getLegacyFeedback() const override { return _legacyFeedback; }
    bool isPartFlagSet() const override { return _bPartFlag; }

private:
    // Null effect groups are built and owned by the part.
    PartParams(PartEngineAccess* pEngine, SynthParams* pSynth, FxDelayParams* pDelay,
               FxOverdriveParams* pOverdrive, FxChorusParams* pChorus);
    std::vector<ParameterBase*> paramList();
    void readChild(GroupParamT& g, std::istream& is, LoadContext& lc);

    ParameterFloatPos* const _pTempo;
    PartEngineAccess* const _pEngine;
    std::vector<ParameterBase*> _hostParams;
    SynthParams* _pSynth;
    PartData _data;
    ParameterFloatPos _sampleRate;

public:
    AlgorithmParam algorithm;

private:
    std::array<std::unique_ptr<OperatorParams>, 6> _ops;

public:
    LfoParams lfo1;
    LfoParams lfo2;
    SnHParams snh;
    ModEnvParams modEnv;

private:
    std::unique_ptr<FxDelayParams> _pOwnedDelay;
    std::unique_ptr<FxOverdriveParams> _pOwnedOverdrive;
    std::unique_ptr<FxChorusParams> _pOwnedChorus;
    FxDelayParams& _delay;
    FxOverdriveParams& _overdrive;
    FxChorusParams& _chorus;

public:
    ModMatrixGroup matrix;

private:
    std::array<EnvelopeGroup*, 7> _envelopes{};
    float _legacyFeedback = 0.0f;
    bool _bPartFlag = false;

public:
    PartIntChoiceParamT<std::int8_t> channel;
    NoteParam rangeLow;
    NoteParam rangeHigh;
    PartIntChoiceParamT<std::uint8_t> voices;
    BoundSwitch mute;
    PartFloatParam reverbSend;
    PartIntChoiceParamT<std::uint8_t> reverbSendMode;
    // "Algorithm" sits here in the list.
    PartFloatParam outputLevel;
    BoundFloatPosNeg pan;
    PartIntChoiceParamT<std::uint8_t> outputBitDepth;
    BoundSwitch outputDither;
    PartIntChoiceParamT<std::uint8_t> voiceMode;
    PartIntChoiceParamT<std::uint8_t> portamentoMode;
    ControllingParamT<ParameterChoiceT<std::uint8_t, 3, BoundValueT<std::uint8_t>>> portamentoTimeMode;
    PortamentoRateParam portamentoRate;
    UnisonVoicesParam unisonVoices;
    PartFloatParam unisonDetune;
    PartIntChoiceParamT<std::uint8_t> pitchBendRange;
    PartFloatParam tuning;
    PartIntChoiceParamT<std::int8_t> transpose;
    TuningChoiceParam scale;
    PartIntChoiceParamT<std::uint8_t> key;
    PartIntChoiceParamT<std::uint8_t> oversampling;
    CcNumberParam controller1;
    CcNumberParam controller2;
};

// A part that exists only as data (the patch side's conversions): no engine part, its own effects.
class DetachedPartParams final : public PartParams
{
public:
    explicit DetachedPartParams(SynthParams* pSynth) : PartParams(nullptr, pSynth) {}
    // Leaves the synth before anything of the object changes, so a host lookup in flight never
    // sees it half destroyed.
    ~DetachedPartParams() override { leaveSynth(); }
};

}  // namespace Synth
