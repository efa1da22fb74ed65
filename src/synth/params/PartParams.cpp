/*
 * Builds one part's parameter tree, reads it from part texts of several versions and randomises
 * it. The constructor binds each listed parameter to a field of the `_data` record and registers
 * the child groups in a fixed order, which the reader for old texts follows by hand. Reading goes
 * values first, then child groups, because the algorithm just read decides where the operators of
 * an old text go. The synth, the engine part and the caller's effects are all optional: without a
 * synth or engine the related steps are skipped, and missing effects are created and owned here.
 */
#include "synth/params/PartParams.h"

#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "synth/params/SynthParams.h"

#include <cmath>
#include <istream>
#include <stdexcept>

namespace Synth {

namespace {

// The stored channel counts from 0 and the text from 1: 0 gives "1", 15 gives "16", and the -1
// below the range gives "All".
std::string channelText(int v)
{
    return v < 0 ? "All" : std::to_string(v + 1);
}

std::string semitoneText(int v)
{
    return std::to_string(v) + "s";
}

// The text functions index these tables without a check, so each parameter's range in the
// constructor must match its table: "Voice Mode" runs 0..3 for four texts, "Key" 0..11 for twelve.
// The order is also the meaning of the stored number, so entries can't be reordered without
// changing saved values.
const char* const s_sendModes[2] = {"Pre", "Post"};
const char* const s_voiceModes[4] = {"Mono", "M.Legato", "P.Retrig", "Poly"};
const char* const s_portamentoModes[3] = {"Off", "Normal", "Legato"};
const char* const s_portamentoTimeModes[3] = {"Rate", "Time", "Sync"};
const char* const s_keys[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string sendModeText(int v)
{
    return s_sendModes[v];
}
std::string voiceModeText(int v)
{
    return s_voiceModes[v];
}
std::string portamentoModeText(int v)
{
    return s_portamentoModes[v];
}
std::string keyText(int v)
{
    return s_keys[v];
}

int roundHalfAway(float x)
{
    return static_cast<int>(std::lround(x));
}

// Only style 2 names the two ends, and it tests the rounded number: -0.996 becomes -100 and reads
// "L", while -0.99 reads "-99". Other styles print -100 and 100 as numbers.
std::string panText(float v, int style)
{
    const int p = roundHalfAway(v * 100.0f);
    if (style == 2 && p == -100)
        return "L";
    if (style == 2 && p == 100)
        return "R";
    return std::to_string(p);
}

// Full scale is 50 cents, so 0.5 reads "25c".
std::string detuneText(float v, int)
{
    return std::to_string(roundHalfAway(v * 50.0f)) + "c";
}

std::string tuningText(float v, int)
{
    return ValueText::fixed(v, 1, 3);
}

// Texts up to version 7 spread "Voices" over 2 + 39 steps.
std::optional<int> legacyVoices(float n, int version)
{
    // nullopt means no conversion applies; a negative version counts as current here, as it does
    // in the readers below.
    if (version < 0 || version > 7)
        return std::nullopt;
    // n = 0 gives 2 and n = 0.5 gives 21 (19.5 + 2, truncated); n = 1 would give 41, which the cap
    // brings back to 40.
    return std::min(static_cast<int>(n * 39.0f + 2.0f), 40);
}

// Texts up to version 6 knew three voice modes.
std::optional<int> legacyVoiceMode(float n, int version)
{
    if (version < 0 || version > 6)
        return std::nullopt;
    // The third old mode becomes 3 ("Poly"), skipping 2 ("P.Retrig"). n = 0.5 gives index 1,
    // "M.Legato"; n = 1 would give index 3, so it is capped at 2.
    static constexpr int s_modes[3] = {0, 1, 3};
    return s_modes[std::min(static_cast<int>(n * 3.0f), 2)];
}

}  // namespace

// The part refers to the caller's three effects without owning them, so they must outlive it.
PartParams::PartParams(PartEngineAccess* pEngine, SynthParams* pSynth, FxDelayParams& delay,
                       FxOverdriveParams& overdrive, FxChorusParams& chorus)
    : PartParams(pEngine, pSynth, &delay, &overdrive, &chorus)
{}

PartParams::PartParams(PartEngineAccess* pEngine, SynthParams* pSynth)
    : PartParams(pEngine, pSynth, nullptr, nullptr, nullptr)
{}

// Runs as an argument to the base constructor, before any of these members is constructed. It may
// therefore only take their addresses, not read them.
std::vector<ParameterBase*> PartParams::paramList()
{
    return {&channel,        &rangeLow,       &rangeHigh,    &voices,         &mute,
            &reverbSend,     &reverbSendMode, &algorithm,    &outputLevel,    &pan,
            &outputBitDepth, &outputDither,   &voiceMode,    &portamentoMode, &portamentoTimeMode,
            &portamentoRate, &unisonVoices,   &unisonDetune, &pitchBendRange, &tuning,
            &transpose,      &scale,          &key,          &oversampling,   &controller1,
            &controller2};
}

// Members initialise in declaration order, whatever the order written here. Each `_pOwned...`
// pointer must be declared before the reference that assigns it; otherwise its own initialisation
// would come later and drop the effect just created. In the same way `_pTempo` and `_sampleRate`
// have to precede the groups that receive them.
PartParams::PartParams(PartEngineAccess* pEngine, SynthParams* pSynth, FxDelayParams* pDelay,
                       FxOverdriveParams* pOverdrive, FxChorusParams* pChorus)
    : RootGroupParam(pSynth, "Part", paramList()), _pTempo(pSynth != nullptr ? &pSynth->getTempo() : nullptr),
      _pEngine(pEngine), _pSynth(pSynth),
      _sampleRate(this, "SR - NON-PUBLIC!",
                  FloatParamSpec{0.0f, 0.0f, 1000000.0f, 1.0f, 0, 100, &ValueText::percent}),
      algorithm(this, {&_data.algorithm, this}), lfo1(this, 0, _pTempo, &_sampleRate, pEngine),
      lfo2(this, 1, _pTempo, &_sampleRate, pEngine), snh(this, lfo1, lfo2, _pTempo, &_sampleRate, pEngine),
      modEnv(this, _pTempo, pEngine),
      _delay(pDelay != nullptr ? *pDelay : *(_pOwnedDelay = std::make_unique<FxDelayParams>(this, _pTempo))),
      _overdrive(pOverdrive != nullptr ? *pOverdrive
                                       : *(_pOwnedOverdrive = std::make_unique<FxOverdriveParams>(this))),
      _chorus(pChorus != nullptr ? *pChorus
                                 : *(_pOwnedChorus = std::make_unique<FxChorusParams>(this, _pTempo))),
      matrix(this, pEngine, &algorithm),
      channel(this, "Channel", {-1, -1, 15, 0, &channelText, true, nullptr}, {&_data.channel, nullptr}),
      rangeLow(this, "Range Low", 0, {&_data.rangeLow, nullptr}),
      rangeHigh(this, "Range High", 127, {&_data.rangeHigh, nullptr}),
      voices(this, "Voices", {64, 2, 64, 2, nullptr, false, &legacyVoices}, {&_data.voices, nullptr}),
      mute(this, "Mute", ChoiceParamSpec{0, nullptr}, {&_data.mute, nullptr}),
      reverbSend(this, "Reverb Send", FloatParamSpec{0.0f, 0.0f, 1.0f, 2.0f, 0, 100, &formatDecibelText},
                 0.0f, {&_data.reverbSend, nullptr}),
      reverbSendMode(this, "Reverb Send Mode", {0, 0, 1, 0, &sendModeText}, {&_data.reverbSendMode, nullptr}),
      outputLevel(this, "Output Level", FloatParamSpec{1.0f, 0.0f, 2.0f, 3.0f, 0, 107, &formatDecibelText},
                  1.0f, {&_data.outputLevel, nullptr}),
      pan(this, "Pan", FloatParamSpec{0.0f, -1.0f, 1.0f, 1.0f, 100, -100, &panText}, {&_data.pan, nullptr}),
      outputBitDepth(this, "Output Bit Depth", {24, 8, 24, 8}, {&_data.outputBitDepth, nullptr}),
      outputDither(this, "Output Dither", ChoiceParamSpec{0, nullptr}, {&_data.outputDither, nullptr}),
      voiceMode(this, "Voice Mode", {3, 0, 3, 0, &voiceModeText, false, &legacyVoiceMode},
                {&_data.voiceMode, nullptr}),
      portamentoMode(this, "Portamento Mode", {0, 0, 2, 0, &portamentoModeText},
                     {&_data.portamentoMode, nullptr}),
      portamentoTimeMode(this, "Portamento Time Mode", ChoiceParamSpec{0, s_portamentoTimeModes},
                         BoundValueT<std::uint8_t>::Arg{&_data.portamentoTimeMode, nullptr}),
      portamentoRate(this, portamentoTimeMode, _pTempo, {&_data.portamentoRate, nullptr}),
      unisonVoices(this, {&_data.unisonVoices, nullptr}),
      unisonDetune(this, "Unison Detune", FloatParamSpec{0.0f, 0.0f, 1.0f, 1.0f, 0, 50, &detuneText}, 0.0f,
                   {&_data.unisonDetune, nullptr}),
      pitchBendRange(this, "Pitch Bend Range", {2, 1, 12, 1, &semitoneText},
                     {&_data.pitchBendRange, nullptr}),
      tuning(this, "Tuning", FloatParamSpec{440.0f, 415.3f, 466.2f, 1.0f, 0, 508, &tuningText}, 440.0f,
             {&_data.tuning, nullptr}),
      transpose(this, "Transpose", {0, -24, 24, 0, &semitoneText, true}, {&_data.transpose, nullptr}),
      scale(this, {&_data.scale, nullptr}), key(this, "Key", {0, 0, 11, 0, &keyText}, {&_data.key, nullptr}),
      oversampling(this, "Oversampling", {1, 1, 4, 1}, {&_data.oversampling, nullptr}),
      controller1(this, "CTL1", 2, {&_data.controller1, nullptr}),
      controller2(this, "CTL2", 3, {&_data.controller2, nullptr})
{
    for (int op = 0; op < AlgID::s_operatorCount; ++op)
        _ops[static_cast<std::size_t>(op)] = std::make_unique<OperatorParams>(this, *this, op, _pTempo);
    // A second pass, so that every slot of `_ops` is filled before the first operator links.
    for (auto& pOp : _ops)
        pOp->linkOperators();
    addGroup(&lfo1);
    addGroup(&lfo2);
    addGroup(&snh);
    addGroup(&modEnv);
    for (auto& pOp : _ops)
        addGroup(pOp.get());
    addGroup(&_delay);
    addGroup(&_overdrive);
    addGroup(&_chorus);
    addGroup(&matrix);
    // Slot i holds the envelope of operator i, and slot 6, after the six operators, the modulation
    // envelope.
    for (int op = 0; op < AlgID::s_operatorCount; ++op)
        _envelopes[static_cast<std::size_t>(op)] = &_ops[static_cast<std::size_t>(op)]->getEnvelope();
    _envelopes[6] = &modEnv;
}

// Leaving in the destructor's body means the synth drops a part whose members all still exist.
PartParams::~PartParams()
{
    leaveSynth();
}

void PartParams::leaveSynth()
{
    if (_pSynth != nullptr)
        _pSynth->removePart(this);
}

// Plain pointers in operator order; `_ops` keeps ownership, so they are valid only as long as the
// part.
std::array<OperatorParams*, 6> PartParams::getOperators()
{
    std::array<OperatorParams*, 6> ops{};
    for (std::size_t i = 0; i < ops.size(); ++i)
        ops[i] = _ops[i].get();
    return ops;
}

// The synth's listeners join the group's own only for a parameter that has a host index; -1 marks
// one without.
std::vector<ParamGroupListener*> PartParams::getParamListeners(const ParameterBase* pParam) const
{
    std::vector<ParamGroupListener*> list = RootGroupParam::getParamListeners(pParam);
    if (_pSynth != nullptr && pParam->getHostIndex() != -1)
        _pSynth->forEachSynthListener([&list](ParamGroupListener& l) { list.push_back(&l); });
    return list;
}

// The first call fixes the list of parameters by item number; later calls pass on a new base but
// keep that list, so an item goes on naming the same parameter.
void PartParams::assignHostIndices(int base)
{
    if (_hostParams.empty()) {
        const int count = getParamCount();
        _hostParams.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            _hostParams.push_back(getParamAt(i));
    }
    GroupParamT::assignHostIndices(base);
}

// `item` counts from 0 within the part, not from the host base. Before the first assignHostIndices
// the list is empty and every item gives null.
ParameterBase* PartParams::getHostParamAt(int item) const
{
    return item >= 0 && item < static_cast<int>(_hostParams.size())
               ? _hostParams[static_cast<std::size_t>(item)]
               : nullptr;
}

void PartParams::algorithmChanged()
{
    // The operators' depths follow from the record, which already holds the new algorithm.
    if (_pEngine != nullptr)
        _pEngine->setAlgorithm(algorithm.getAlgorithm());
}

// ---- randomise ------------------------------------------------------------------------------

void PartParams::randomise(float intensity, float amount, const ParamChangeContext* pContext)
{
    // The curve keeps low intensities sparse, and the offsets keep a little chance and range at 0.
    // Intensity 0.5 gives k of about 0.406 and p of about 0.412, so with 200 parameters the limit
    // is 82; amount 0.5 gives a = 0.525.
    const float k = std::pow(intensity, 1.3f);
    const float p = 0.99f * k + 0.01f;
    const float a = 0.95f * amount + 0.05f;
    const auto limit = static_cast<std::uint32_t>(std::lround(static_cast<float>(getParamCount()) * p));
    RandomSource source(RandomSource::standardGenerator, p, a, limit);

    algorithm.randomise(source, pContext);
    portamentoMode.randomise(source, pContext);
    unisonVoices.randomise(source, pContext);
    // Tests the value just drawn, so "Unison Voices" has to come first. Detune is drawn only for
    // more than one voice, with the probability override raised to 1 beforehand.
    if (unisonVoices.getValue() > 1) {
        source.probabilityOverride = 1.0f;
        unisonDetune.randomise(source, pContext);
    }
    // With portamento "Off" the time mode and rate are left alone. The mode is drawn before the
    // rate, which was built on it.
    if (portamentoMode.getValue() != 0) {
        portamentoTimeMode.randomise(source, pContext);
        portamentoRate.randomise(source, pContext);
    }
    // The send is drawn only when the synth's effect group has a nonzero "On"; a part without a
    // synth keeps its send.
    if (_pSynth != nullptr) {
        const ParameterBase* pOn = _pSynth->getFxGroup().findParam("On");
        if (pOn != nullptr && pOn->getInt() != 0)
            reverbSend.randomise(source, pContext);
    }
    for (GroupParamT* g : getGroups())
        g->randomiseAll(source, pContext);
}

// ---- reading ----------------------------------------------------------------------------------

bool PartParams::readHeader(std::istream& is, LoadContext& lc)
{
    // The oldest part texts have no header of their own.
    if (lc.version >= 0 && lc.version < 3)
        return true;
    return GroupParamT::readHeader(is, lc);
}

// A group whose header is refused gets neither values nor children from the text.
void PartParams::readChild(GroupParamT& g, std::istream& is, LoadContext& lc)
{
    if (g.readHeader(is, lc)) {
        g.readValues(is, lc);
        g.readChildGroups(is, lc);
    }
}

// The part's own values must have been read by now, since the operator order comes from the
// algorithm they set.
void PartParams::readChildGroups(std::istream& is, LoadContext& lc)
{
    const AlgID id = algorithm.getAlgorithm();
    const std::uint8_t* pOrder = id.algorithm >= 0 ? id.getOperatorOrder() : nullptr;
    // Versions 3 to 5 need the path below only to reorder operators, so without an order they read
    // like current texts. Versions 0 to 2 take it in any case, because their effects are laid out
    // differently.
    if (lc.version >= 6 || lc.version < 0 || (pOrder == nullptr && lc.version >= 3)) {
        GroupParamT::readChildGroups(is, lc);
        return;
    }
    readChild(lfo1, is, lc);
    readChild(lfo2, is, lc);
    readChild(snh, is, lc);
    readChild(modEnv, is, lc);
    for (int k = 0; k < AlgID::s_operatorCount; ++k) {
        OperatorParams& textOp = *_ops[static_cast<std::size_t>(k)];
        // The header is matched against operator k, but the values go to the operator the order
        // names: with pOrder[0] = 3, the text's first operator fills `_ops[3]`.
        OperatorParams& target = pOrder != nullptr ? *_ops[pOrder[k]] : textOp;
        if (!textOp.readHeader(is, lc))
            continue;
        const bool bRelaxed = lc.relaxedHeader;
        // Header matching is relaxed only while a reordered target reads, and the caller's setting
        // is put back afterwards so that the effects and the matrix are read under it.
        lc.relaxedHeader = pOrder != nullptr;
        target.readValues(is, lc);
        target.readChildGroups(is, lc);
        lc.relaxedHeader = bRelaxed;
    }
    readChild(_delay, is, lc);
    readChild(_overdrive, is, lc);
    bool bChorusRead = false;
    if (lc.version < 3) {
        // Old part texts carried the synth's reverb between the overdrive and the chorus.
        const std::istream::pos_type before = is.tellg();
        // The chorus is tried first, so an old text without a reverb at this place still reads;
        // only a refused header leads to the reverb.
        if (_chorus.readHeader(is, lc)) {
            _chorus.readValues(is, lc);
            _chorus.readChildGroups(is, lc);
            bChorusRead = true;
        } else if (GroupParamT* pReverb = _pSynth != nullptr ? _pSynth->getLegacyPartChild(this) : nullptr) {
            // The failed attempt may have set the stream's fail bit, and seekg does nothing while
            // it is set, so clear has to come first.
            is.clear();
            is.seekg(before);
            if (pReverb->readHeader(is, lc)) {
                pReverb->readValues(is, lc);
                // The old mode becomes a switch: any value above 0 turns the reverb on and sets
                // this part's send to its maximum, 0 turns both off. This replaces the send
                // already read with the part's values.
                if (const LoadContext::Entry* pMode = lc.find("Mode")) {
                    const bool bOn = pMode->value > 0.0f;
                    if (ParameterBase* pOn = pReverb->findParam("On"))
                        pOn->setNormalised(bOn ? 1.0f : 0.0f, lc.context);
                    reverbSend.setNormalised(bOn ? 1.0f : 0.0f, lc.context);
                }
                pReverb->readChildGroups(is, lc);
            }
        }
    }
    if (!bChorusRead)
        readChild(_chorus, is, lc);
    readChild(matrix, is, lc);
}

void PartParams::applyValues(LoadContext& lc)
{
    // Every key an old text must hold is checked before anything is stored, so a text that fails
    // leaves the part as it was.
    const bool bOld = lc.version >= 0 && lc.version < 3;
    const bool bOldFeedback = lc.version >= 0 && lc.version < 6;
    // Later steps dereference these entries without a test and rely on this check.
    if (bOld && (lc.find("Unison Voices") == nullptr || lc.find("Unison Detune") == nullptr))
        throw std::out_of_range("Part text lacks \"Unison Voices\" or \"Unison Detune\"");
    if (bOldFeedback && lc.find("Feedback") == nullptr)
        throw std::out_of_range("Part text lacks \"Feedback\"");

    if (bOld) {
        portamentoTimeMode.setValue(0, lc.context);
        // No extra unison voices in the old text means no detune, so the entry is zeroed before
        // the base class applies it.
        if (lc.find("Unison Voices")->value == 0.0f)
            lc.values["Unison Detune"].value = 0.0f;
    }
    float feedback = 0.0f;
    if (bOldFeedback) {
        // Taken out of the context, so the base class no longer meets a key that has no parameter
        // in this list. A value that sanitiseExternal rejects counts as 0.
        const auto entry = lc.take("Feedback");
        if (!ParameterBase::sanitiseExternal(entry->value, feedback))
            feedback = 0.0f;
    }
    RootGroupParam::applyValues(lc);
    // Stored only once the base class has returned, so an exception there leaves the earlier
    // value; texts from version 6 on don't touch it.
    if (bOldFeedback)
        _legacyFeedback = feedback;
}

}  // namespace Synth
