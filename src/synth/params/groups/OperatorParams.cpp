/*
 * Builds one operator's parameters over its record in the part and keeps the list of modulation
 * routes in step with the slots' amounts and sources. updateModRoutes compares a changed
 * parameter's previous and current values, then adds or removes a route and reports the source's
 * use to the engine part. Blocks, copying between operators and the oldest text form address
 * parameters by position, so they depend on the order paramList sets up. Sibling operators are
 * reached through the owner, so work that spans operators needs their groups built first.
 */
#include "synth/params/groups/OperatorParams.h"

#include "Parameters/NumberText.h"
#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "synth/params/groups/PartEngineAccess.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <string>

namespace Synth {

namespace {

const char* const s_opNames[6] = {"Op1", "Op2", "Op3", "Op4", "Op5", "Op6"};

// The columns follow the order in which ModSlotParams picks them, 0 to 5. applyValues also uses
// the first five characters of a name, such as "Src3 ", as the slot's prefix.
const char* const s_slotNames[OperatorData::s_modSlotCount][6] = {
    {"LFO1 P.Mod Range", "LFO1 P.Mod", "LFO1 P.Mod Polarity", "LFO1 A.Mod Range", "LFO1 A.Mod",
     "LFO1 A.Mod Polarity"},
    {"LFO2 P.Mod Range", "LFO2 P.Mod", "LFO2 P.Mod Polarity", "LFO2 A.Mod Range", "LFO2 A.Mod",
     "LFO2 A.Mod Polarity"},
    {"Src3 P.Mod Range", "Src3 P.Mod", "Src3 P.Mod Polarity", "Src3 A.Mod Range", "Src3 A.Mod",
     "Src3 A.Mod Polarity"},
    {"Src4 P.Mod Range", "Src4 P.Mod", "Src4 P.Mod Polarity", "Src4 A.Mod Range", "Src4 A.Mod",
     "Src4 A.Mod Polarity"},
    {"Src5 P.Mod Range", "Src5 P.Mod", "Src5 P.Mod Polarity", "Src5 A.Mod Range", "Src5 A.Mod",
     "Src5 A.Mod Polarity"},
};

const char* const s_rangeNames[3] = {"Low", "Med", "High"};
const char* const s_polarityNames[3] = {"Bipolar", "Monopolar", "Rectified"};
const char* const s_freqModeNames[3] = {"Ratio", "Reltv", "Fixed"};
const char* const s_syncNames[5] = {"0", "pi/2", "pi", "3pi/2", "None"};

// The initial source of "Mod Src 3" .. "Mod Src 5": sample-and-hold, the modulation envelope, the
// modulation wheel.
constexpr std::int8_t s_initialSources[3] = {3, 2, 4};

struct PitchPreset
{
    std::uint8_t range;
    float octaves;
};
// Entry 0 means no pitch modulation, and the depths of entries 1 and 15 are replaced by drawn ones
// in randomiseSlotPitchPresets. The others are semitones divided by 12: 0.5833333 is 7 semitones,
// 0.25 is 3. The range beside a depth must be wide enough for it, since the amount is clamped to
// its limits.
constexpr PitchPreset s_pitchPresets[17] = {
    {0, 0.0f},       {0, 0.0f},        {1, 0.5833333f},   {1, 0.41666666f}, {1, 1.0f},  {1, 0.33333334f},
    {1, 0.25f},      {1, 0.16666667f}, {1, 0.083333336f}, {1, 0.5f},        {1, 0.75f}, {2, 2.0f},
    {1, 0.6666667f}, {1, 0.8333333f},  {1, 0.9166667f},   {0, 0.0f},        {2, 3.0f},
};

void oneShotProbability(RandomSource& source, float extra)
{
    source.probabilityOverride = std::min(source.takeProbability() + extra, 1.0f);
}

// A selectable source randomised on request of its operator: counted, the "None" entry skipped.
void randomiseSourceSkippingNone(OperatorModSourceParam& selector, RandomSource& source,
                                 const ParamChangeContext* pContext)
{
    if (!selector.canChange(pContext))
        return;
    ++source.count;
    source.skipFirstChoice = true;
    selector.randomiseImpl(source, pContext);
    source.skipFirstChoice = false;
}

}  // namespace

bool ModRouteList::contains(int source, int slot) const
{
    for (int i = 0; i < count; ++i)
        if (entries[i].source == source && entries[i].slot == slot)
            return true;
    return false;
}

// A pair already listed, or one that finds the list full, is dropped without notice, so a source
// and slot pair occurs at most once.
void ModRouteList::add(int source, int slot)
{
    if (contains(source, slot) || count >= entries.size())
        return;
    entries[count++] = {static_cast<std::int8_t>(source), static_cast<std::uint8_t>(slot)};
}

// Moves later entries down to close the gap, which keeps their order, and clears the freed last
// entry. A pair that is not listed changes nothing.
void ModRouteList::remove(int source, int slot)
{
    for (int i = 0; i < count; ++i) {
        if (entries[i].source != source || entries[i].slot != slot)
            continue;
        for (int j = i + 1; j < count; ++j)
            entries[j - 1] = entries[j];
        entries[--count] = {};
        return;
    }
}

// The amounts alone get the link, because a route depends on an amount being non-zero and not on
// its range or polarity. Each amount is built on its range, so the range has to come first. The
// slot number passed as first argument matches blocks 0 to 4 of getBlock.
ModSlotParams::ModSlotParams(GroupParamT* pOwner, int slot, ControllingParam* pSource, OperatorData& data,
                             PartEngineLink* pLink)
    : pitchRange(static_cast<std::uint16_t>(slot), pOwner, s_slotNames[slot][0],
                 ChoiceParamSpec{0, s_rangeNames},
                 BoundValueT<std::uint8_t>::Arg{&data.slotModes[slot].pitchRange, nullptr}),
      pitchAmount(static_cast<std::uint16_t>(slot), pOwner, s_slotNames[slot][1],
                  static_cast<std::uint8_t>(slot), pitchRange, pSource,
                  BoundValueT<float>::Arg{&data.pModAmount[slot], pLink}),
      pitchPolarity(static_cast<std::uint16_t>(slot), pOwner, s_slotNames[slot][2],
                    ChoiceParamSpec{slot == 4 ? 1 : 0, s_polarityNames},
                    BoundValueT<std::uint8_t>::Arg{&data.slotModes[slot].pitchPolarity, nullptr}),
      ampRange(static_cast<std::uint16_t>(slot), pOwner, s_slotNames[slot][3],
               ChoiceParamSpec{0, s_rangeNames},
               BoundValueT<std::uint8_t>::Arg{&data.slotModes[slot].ampRange, nullptr}),
      ampAmount(static_cast<std::uint16_t>(slot), pOwner, s_slotNames[slot][4],
                static_cast<std::uint8_t>(slot), ampRange, pSource,
                BoundValueT<float>::Arg{&data.aModAmount[slot], pLink}),
      ampPolarity(static_cast<std::uint16_t>(slot), pOwner, s_slotNames[slot][5],
                  ChoiceParamSpec{slot == 4 ? 1 : 0, s_polarityNames},
                  BoundValueT<std::uint8_t>::Arg{&data.slotModes[slot].ampPolarity, nullptr})
{}

// The list order; the members are built after the list is taken, only their addresses count here.
std::vector<ParameterBase*> OperatorParams::paramList()
{
    std::vector<ParameterBase*> list{&on,   &amplitude, &freqMode, &freqCoarse, &freqFine,
                                     &wave, &depth,     &sync,     &fbInOp,     &feedback};
    // The first two slots have fixed sources and so no selector, which makes them six entries long
    // and the others seven.
    ParameterBase* const pSelectors[5] = {nullptr, nullptr, &_modSrc3, &_modSrc4, &_modSrc5};
    ModSlotParams* const pSlots[5] = {&_lfo1, &_lfo2, &_src3, &_src4, &_src5};
    // After the ten leading parameters the slots start at positions 10, 16, 22, 29 and 36, which
    // gives 43 entries. The ranges in getBlock repeat these numbers and must change with them.
    for (int k = 0; k < OperatorData::s_modSlotCount; ++k) {
        if (pSelectors[k] != nullptr)
            list.push_back(pSelectors[k]);
        ModSlotParams& s = *pSlots[k];
        list.insert(list.end(), {&s.pitchRange, &s.pitchAmount, &s.pitchPolarity, &s.ampRange, &s.ampAmount,
                                 &s.ampPolarity});
    }
    return list;
}

OperatorParams::OperatorParams(GroupParamT* pParent, OperatorOwner& owner, int opIndex,
                               ParameterFloatPos* pTempo)
    : GroupParamT(pParent, s_opNames[opIndex], paramList()), _owner(owner),
      _opIndex(static_cast<std::uint8_t>(opIndex)), _role(&owner.getPartData().algorithm, opIndex),
      on(this, "On", ChoiceParamSpec{1, nullptr}, BoundValueT<std::uint8_t>::Arg{&getData().on, nullptr}),
      amplitude(this, _role, BoundValueT<float>::Arg{&getData().amplitude, nullptr}),
      freqMode(this, "Freq Mode", ChoiceParamSpec{0, s_freqModeNames},
               BoundValueT<std::uint8_t>::Arg{&getData().freqMode, nullptr}),
      freqCoarse(this, freqMode, &getData().frequency, _role), freqFine(this, freqMode, freqCoarse),
      wave(5, this, BoundValueT<std::uint8_t>::Arg{&getData().wave, nullptr}),
      depth(5, this, "Depth", FloatParamSpec{1.0f, 0.0f, 1.0f, 1.0f, 0, 100, &ValueText::percent},
            BoundValueT<float>::Arg{&getData().depth, nullptr}),
      sync(5, this, "Sync", ChoiceParamSpec{0, s_syncNames},
           BoundValueT<std::uint8_t>::Arg{&getData().sync, nullptr}),
      fbInOp(6, this, _role, owner.getAlgorithmParam(),
             BoundValueT<std::uint8_t>::Arg{&getData().fbInOp, nullptr}),
      feedback(6, this, amplitude, BoundValueT<float>::Arg{&getData().feedback, nullptr}),
      _lfo1(this, 0, nullptr, getData(), this), _lfo2(this, 1, nullptr, getData(), this),
      _modSrc3(2, this, "Mod Src 3", s_initialSources[0],
               BoundValueT<std::int8_t>::Arg{&getData().sources[0], this}),
      _src3(this, 2, &_modSrc3, getData(), this),
      _modSrc4(3, this, "Mod Src 4", s_initialSources[1],
               BoundValueT<std::int8_t>::Arg{&getData().sources[1], this}),
      _src4(this, 3, &_modSrc4, getData(), this),
      _modSrc5(4, this, "Mod Src 5", s_initialSources[2],
               BoundValueT<std::int8_t>::Arg{&getData().sources[2], this}),
      _src5(this, 4, &_modSrc5, getData(), this),
      _envelope(this, opIndex, std::string(s_opNames[opIndex]) + " Env", this, pTempo,
                owner.getEngineAccess()),
      _multiBlock(_multi)
{
    SOLVANE_ASSERT(opIndex >= 0 && opIndex < AlgID::s_operatorCount);
    SOLVANE_ASSERT(getParams().size() == s_paramCount);
    // Fine is built on coarse, so coarse can learn of fine only once both exist.
    freqCoarse.setFine(&freqFine);
    _slots = {&_lfo1, &_lfo2, &_src3, &_src4, &_src5};
    _modSources = {&_modSrc3, &_modSrc4, &_modSrc5};
    _modSrc3.setSiblings(&_modSrc4, &_modSrc5, 0);
    _modSrc4.setSiblings(&_modSrc3, &_modSrc5, 1);
    _modSrc5.setSiblings(&_modSrc3, &_modSrc4, 2);
    addGroup(&_envelope);
}

OperatorParams::~OperatorParams() = default;

// Needs the groups of all six operators, so it has to run after the owner has built the last one.
// The operator itself is among the peers handed over.
void OperatorParams::linkOperators()
{
    std::array<FreqCoarseParam*, 6> peers{};
    for (int op = 0; op < AlgID::s_operatorCount; ++op) {
        OperatorParams* pOp = _owner.getOperatorGroup(op);
        SOLVANE_ASSERT(pOp != nullptr);
        peers[static_cast<std::size_t>(op)] = &pOp->freqCoarse;
    }
    freqCoarse.setPeers(peers);
}

// Slots 0 and 1 are tied to sources 0 and 1; the others ask their selector, where -1 means none.
int OperatorParams::getSlotSource(int slot) const
{
    if (slot < 2)
        return slot;
    return _modSources[static_cast<std::size_t>(slot - 2)]->getValue();
}

EnvelopeGroup* OperatorParams::getOperatorEnvelope(int opIndex)
{
    OperatorParams* pOp = _owner.getOperatorGroup(opIndex);
    return pOp != nullptr ? &pOp->_envelope : nullptr;
}

int OperatorParams::paramPosition(const ParameterBase* pParam) const
{
    const auto& params = getParams();
    const auto it = std::find(params.begin(), params.end(), pParam);
    return it == params.end() ? -1 : static_cast<int>(it - params.begin());
}

// ---- routes ---------------------------------------------------------------------------------

void OperatorParams::addRoute(int source, int slot)
{
    // The engine pointer is used without a test because updateModRoutes, which calls this, returns
    // early when the group is not bound.
    if (PartEngineAccess::isCounted(source))
        _owner.getEngineAccess()->changeSourceUse(true, source, 0);
    _routes.add(source, slot);
}

void OperatorParams::removeRoute(int source, int slot)
{
    if (PartEngineAccess::isCounted(source))
        _owner.getEngineAccess()->changeSourceUse(false, source, 0);
    _routes.remove(source, slot);
}

// A slot has a route while it has a source and at least one non-zero amount, pitch or amplitude.
// The first loop handles amounts, the second selectors, and a parameter of another kind passes
// through both without effect.
void OperatorParams::updateModRoutes(ParameterBase* pParam)
{
    if (!isBound())
        return;
    for (int k = 0; k < OperatorData::s_modSlotCount; ++k) {
        ModSlotParams& s = *_slots[static_cast<std::size_t>(k)];
        if (pParam == &s.pitchAmount || pParam == &s.ampAmount) {
            const int e = getSlotSource(k);
            if (e == -1)
                return;
            const bool bPitch = pParam == &s.pitchAmount;
            const auto& changedParam = bPitch ? static_cast<const ModRangeAmountParam&>(s.pitchAmount)
                                              : static_cast<const ModRangeAmountParam&>(s.ampAmount);
            const float other = bPitch ? s.ampAmount.getValue() : s.pitchAmount.getValue();
            // The other amount did not change, so its current value counts on both sides. Pitch
            // going from 0 to 0.3 adds a route when the amplitude amount is 0, but does nothing
            // when that is 0.5, since the route is already there.
            const bool bWasActive = changedParam.getPrevValue() != 0.0f || other != 0.0f;
            const bool bIsActive = changedParam.getValue() != 0.0f || other != 0.0f;
            if (bWasActive && !bIsActive)
                removeRoute(e, k);
            else if (!bWasActive && bIsActive)
                addRoute(e, k);
            return;
        }
    }
    for (int k = 2; k < OperatorData::s_modSlotCount; ++k) {
        OperatorModSourceParam& selector = *_modSources[static_cast<std::size_t>(k - 2)];
        if (pParam != &selector)
            continue;
        const ModSlotParams& s = *_slots[static_cast<std::size_t>(k)];
        // Without a non-zero amount the slot has no route to move from the old source to the new.
        if (s.pitchAmount.getValue() == 0.0f && s.ampAmount.getValue() == 0.0f)
            return;
        const int f = selector.getPrevValue();
        const int e = selector.getValue();
        if (f != -1)
            removeRoute(f, k);
        if (e != -1)
            addRoute(e, k);
        return;
    }
}

// ---- blocks ---------------------------------------------------------------------------------

ParamBlock* OperatorParams::getBlock(std::uint16_t blockIndex)
{
    // First and one-past-last positions in the parameter list. Block 2, for example, runs from
    // "Mod Src 3" at 22 to position 28; block 5 is wave, depth and sync, block 6 the two feedback
    // parameters.
    static constexpr int s_ranges[7][2] = {{10, 16}, {16, 22}, {22, 29}, {29, 36}, {36, 43}, {5, 8}, {8, 10}};
    if (blockIndex >= 7)
        return this;
    const auto& params = getParams();
    const int first = s_ranges[blockIndex][0];
    const int last = s_ranges[blockIndex][1];
    // One block object serves these calls, so a block returned earlier now shows the new range.
    _block.assign(
        std::span<ParameterBase* const>(params.data() + first, static_cast<std::size_t>(last - first)));
    return &_block;
}

bool OperatorParams::hasMultiGroup(const ParameterBase* pParam) const
{
    return pParam == &amplitude || pParam == &freqCoarse || pParam == &wave || pParam == &depth ||
           pParam == &sync || pParam == &fbInOp || pParam == &feedback;
}

// Collects the same parameter from the six operators by its position, which works because their
// lists share one order. The groups must exist, and the next call overwrites the result.
ParamBlock* OperatorParams::getMultiGroup(const ParameterBase* pParam)
{
    if (!hasMultiGroup(pParam))
        return nullptr;
    const int position = paramPosition(pParam);
    for (int op = 0; op < AlgID::s_operatorCount; ++op)
        _multi[static_cast<std::size_t>(op)] =
            _owner.getOperatorGroup(op)->getParams()[static_cast<std::size_t>(position)];
    _multiBlock.assign(_multi);
    return &_multiBlock;
}

// Copies by list position in normalised form, after the envelope. An absent source or the operator
// itself leaves everything as it is. List order sets the frequency mode before the coarse and fine
// values, and a slot's range before its amount.
void OperatorParams::copyFrom(int sourceOp, const ParamChangeContext* pContext)
{
    OperatorParams* pSource = _owner.getOperatorGroup(sourceOp);
    if (pSource == nullptr || pSource == this)
        return;
    _envelope.copyFrom(sourceOp, pContext);
    const auto& mine = getParams();
    const auto& theirs = pSource->getParams();
    for (std::size_t i = 0; i < mine.size(); ++i)
        mine[i]->setNormalised(theirs[i]->getNormValue(), pContext);
}

// ---- randomise ------------------------------------------------------------------------------

void OperatorParams::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    amplitude.randomise(source, pContext);
    oneShotProbability(source, 0.15f);
    wave.randomise(source, pContext);
    if (wave.getValue() != 0) {
        oneShotProbability(source, 0.15f);
        source.amountOverride = 1.0f;
        depth.randomise(source, pContext);
    }
    sync.randomise(source, pContext);
    fbInOp.randomise(source, pContext);
    feedback.randomise(source, pContext);

    if (source.shouldRandomise()) {
        ++source.count;
        // The exponent pushes draws down as the amount shrinks, making Fixed rarer: about 2 draws
        // in 100 exceed 0.98 at amount 1, about 1 in 100 at 0.5. Mode 1 is not drawn here.
        const float d = std::pow(source.draw(), 1.0f / source.takeAmount());
        const bool bWasFixed = freqMode.getValue() == 2;
        const std::uint8_t mode = d <= 0.98f ? 0 : 2;
        freqMode.setValue(mode, pContext);
        // The mode is read back, so a set that had no effect counts as no change. Moving into or
        // out of Fixed makes a new coarse frequency certain to be asked for, as the old one
        // belonged to the other mode.
        if (bWasFixed != (freqMode.getValue() == 2))
            source.probabilityOverride = 1.0f;
        else
            oneShotProbability(source, 0.1f);
    } else {
        oneShotProbability(source, 0.1f);
    }
    freqCoarse.randomise(source, pContext);

    const AlgID algorithm = _role.algorithm();
    // pContext is read once the operator proves to be a carrier, so it must not be null then. The
    // last test also secures the group that randomiseSlotPitchPresets dereferences.
    const bool bPresets = _role.isCarrier() && pContext->scope == ParamChangeContext::Scope::Bulk &&
                          algorithm.algorithm >= 0 &&
                          algorithm.getCarrierMasterFreqGroup(_opIndex) != nullptr;
    float g = 0.0f;
    if (bPresets) {
        // Taken once for the five slots; squaring makes presets rare, as 0.5 times 0.8 gives 0.4
        // and then 0.16.
        const float pa = source.takeProbability() * source.takeAmount();
        g = pa * pa;
    }
    for (int k = 0; k < OperatorData::s_modSlotCount; ++k) {
        ModSlotParams& s = *_slots[static_cast<std::size_t>(k)];
        if (bPresets) {
            source.probabilityOverride = std::min(g, 1.0f);
            randomiseSlotPitchPresets(source, pContext, k);
        }
        source.probabilityOverride = std::min(source.takeProbability() * source.takeAmount(), 1.0f);
        s.ampAmount.randomise(source, pContext);
        if (s.ampAmount.getValue() != 0.0f) {
            s.ampRange.randomise(source, pContext);
            s.ampPolarity.randomise(source, pContext);
            // An amplitude amount without a source gets no route, so an empty selector is given
            // one.
            if (k >= 2 && getSlotSource(k) == -1)
                randomiseSourceSkippingNone(*_modSources[static_cast<std::size_t>(k - 2)], source, pContext);
        }
        // Range and polarity beside an amount of zero are reverted, so no leftovers from an
        // earlier setting remain.
        if (s.pitchAmount.getValue() == 0.0f) {
            s.pitchPolarity.revert(pContext);
            s.pitchRange.revert(pContext);
        }
        if (s.ampAmount.getValue() == 0.0f) {
            s.ampPolarity.revert(pContext);
            s.ampRange.revert(pContext);
        }
    }
    _envelope.randomiseAll(source, pContext);
}

// The pitch presets of a carrier in a whole-part randomise, shared with the other carriers of its
// master-frequency group so that they stay in tune with each other.
void OperatorParams::randomiseSlotPitchPresets(RandomSource& source, const ParamChangeContext* pContext,
                                               int k)
{
    if (!source.shouldRandomise())
        return;
    ModSlotParams& s = *_slots[static_cast<std::size_t>(k)];
    const float u = source.draw();
    const float a = source.takeAmount() - 0.3f;
    // Highest preset allowed: amounts up to 0.3 give 1, and those from 0.3 to 1 spread up to 16,
    // 1.4285714 being 1 / 0.7. Amount 0.5 gives 0.2 * 1.4285714 * 16 = 4.57, cut to 4, plus 1 = 5.
    const int m = std::min(static_cast<int>(std::max(a, 0.0f) * 1.4285714f * 16.0f), 15) + 1;
    // Squaring favours the early entries. With m = 16 and u = 0.5 the product is 4.25, so entry 4,
    // one octave; entry 0 comes up in about a quarter of the draws.
    const int p = std::min(static_cast<int>(u * u * static_cast<float>(m + 1)), m);
    float octaves = s_pitchPresets[p].octaves;
    // Entry 1 is a detune of up to 20 cents and entry 15 one of 20 to 120 cents, at 1200 cents to
    // the octave; a draw of 0.5 gives 10 and 70 cents.
    if (p == 1)
        octaves = source.draw() * 20.0f / 1200.0f;
    else if (p == 15)
        octaves = (source.draw() * 100.0f + 20.0f) * 0.00083333335f;
    const float sign = source.draw() < 0.5f ? -1.0f : 1.0f;
    const std::uint8_t range = s_pitchPresets[p].range;
    // The range goes first, so that the limits used to clamp the amount are those in force under
    // the new range.
    s.pitchRange.setValue(range, pContext);
    s.pitchAmount.setValue(std::clamp(sign * octaves, s.pitchAmount.getMin(), s.pitchAmount.getMax()),
                           pContext);
    s.pitchPolarity.setNormalised(std::min(source.draw(), 1.0f), pContext);
    source.count += 3;
    // Entry 0 has just set the amount to zero, so no source is needed and the other carriers are
    // left as they are.
    if (p == 0)
        return;
    if (k >= 2)
        randomiseSourceSkippingNone(*_modSources[static_cast<std::size_t>(k - 2)], source, pContext);
    const std::vector<int>* pGroup = _role.algorithm().getCarrierMasterFreqGroup(_opIndex);
    for (int op : *pGroup) {
        OperatorParams* pOther = _owner.getOperatorGroup(op);
        if (pOther == nullptr || pOther == this || !pOther->_role.isCarrier())
            continue;
        ModSlotParams& t = *pOther->_slots[static_cast<std::size_t>(k)];
        t.pitchRange.setValue(s.pitchRange.getValue(), pContext);
        t.pitchAmount.setValue(s.pitchAmount.getValue(), pContext);
        t.pitchPolarity.setValue(s.pitchPolarity.getValue(), pContext);
        source.count += 3;
        if (k < 2)
            continue;
        const int id = getSlotSource(k);
        // A source held by another selectable slot of that carrier is reset there before slot k
        // asks for it. If source 2 sits in slot 3 and k is 2, slot 3 is reset and slot 2 then
        // tries to take it.
        for (int j = 2; j < OperatorData::s_modSlotCount; ++j)
            if (j != k && pOther->getSlotSource(j) == id)
                pOther->_modSources[static_cast<std::size_t>(j - 2)]->resetToZero(pContext);
        pOther->_modSources[static_cast<std::size_t>(k - 2)]->trySet(id, pContext);
        ++source.count;
    }
}

// ---- texts of older versions ----------------------------------------------------------------

void OperatorParams::readValues(std::istream& is, LoadContext& lc)
{
    if (lc.version != 0) {
        GroupParamT::readValues(is, lc);
        return;
    }
    // The first texts listed the values by position, without the parameters added later.
    lc.values.clear();
    std::string line;
    // Lines are matched by position and the text before '=' is not looked at. Since the fine
    // frequency is skipped, the fifth line belongs to wave. A line without '=' or with an unusable
    // number still uses up its place, and a text that ends early leaves the remaining parameters
    // as they are.
    for (ParameterBase* p : getParams()) {
        if (p == &freqFine || p == &depth || p == &fbInOp || p == &feedback || p == &_modSrc3 ||
            p == &_modSrc4 || p == &_modSrc5)
            continue;
        if (!std::getline(is, line))
            break;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        float n = 0.0f;
        if (!ParameterBase::sanitiseExternal(
                static_cast<float>(NumberText::parseLeading(line.substr(eq + 1))), n))
            continue;
        if (p == &freqCoarse)
            freqCoarse.setFromLegacyNormalised(n, lc.context);
        else
            p->setNormalised(n, lc.context, lc.version);
    }
    // Running out of lines sets the fail state, which would stop further reading of the stream; a
    // real stream error is kept.
    if (is.fail() && !is.bad())
        is.clear();
    for (int j = 0; j < 3; ++j)
        _modSources[static_cast<std::size_t>(j)]->trySet(s_initialSources[j], lc.context);
}

void OperatorParams::applyValues(LoadContext& lc)
{
    if (lc.version < 7) {
        // The selectable slots had fixed sources, saved under their own prefixes.
        static const char* const s_prefixes[3] = {"S&H ", "Env ", "MW "};
        static const char* const s_suffixes[6] = {"P.Mod Range",    "A.Mod Range", "P.Mod",
                                                  "P.Mod Polarity", "A.Mod",       "A.Mod Polarity"};
        // Below version 5 the three slots are converted, in versions 5 and 6 just the
        // sample-and-hold one.
        const int converted = lc.version < 5 ? 3 : 1;
        for (int j = 0; j < converted; ++j) {
            const int slot = 2 + j;
            _modSources[static_cast<std::size_t>(j)]->trySet(s_initialSources[j], lc.context);
            for (const char* suffix : s_suffixes) {
                const auto entry = lc.take(std::string(s_prefixes[j]) + suffix);
                if (!entry)
                    continue;
                // Swaps the prefix: the first five characters of the slot's name are "Src3 ", so
                // "S&H P.Mod" lands in "Src3 P.Mod".
                ParameterBase* pTarget = findParam(std::string(s_slotNames[slot][0], 5) + suffix);
                float n = 0.0f;
                if (pTarget != nullptr && ParameterBase::sanitiseExternal(entry->value, n))
                    pTarget->setNormalised(n, lc.context);
                // The lock is restored after the value, so it cannot stand in the way of it.
                if (pTarget != nullptr && entry->bLocked)
                    pTarget->setLocked(true, false);
            }
        }
    }
    GroupParamT::applyValues(lc);
    // The single old frequency is applied after the general reading, so it has the last word on
    // the coarse frequency.
    if (lc.version < 7) {
        if (const auto entry = lc.take("Freq")) {
            float n = 0.0f;
            if (ParameterBase::sanitiseExternal(entry->value, n))
                freqCoarse.setFromLegacyNormalised(n, lc.context);
        }
    }
    if (lc.version >= 0 && lc.version <= 5) {
        // Feedback belonged to the algorithm then: the operator at the top of the imported voice's
        // feedback path takes it, from the lowest operator of the path.
        const OperatorSet mask = _role.algorithm().getVariantModulatorMask();
        // With a mask of operators 1 and 3, operator 3 gets feedback from operator 1 with the old
        // amount; the others get themselves as the origin and an amount of 0. An empty mask gives
        // each operator that second result.
        if (!mask.empty() && mask.back() == _opIndex) {
            fbInOp.setValue(static_cast<std::uint8_t>(mask.front()), lc.context);
            float n = 0.0f;
            if (ParameterBase::sanitiseExternal(_owner.getLegacyFeedback(), n))
                feedback.setNormalised(n, lc.context);
        } else {
            fbInOp.setValue(_opIndex, lc.context);
            feedback.setValue(0.0f, lc.context);
        }
        fbInOp.refreshUI({UpdateContext::Type::ValueChange, true});
    }
}

}  // namespace Synth
