#pragma once

#include "Parameters/ControllingParamT.h"
#include "Parameters/GroupParamT.h"
#include "Parameters/GroupedParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"
#include "records/PartData.h"
#include "synth/params/groups/EnvelopeGroup.h"
#include "synth/params/groups/EnvelopeOwner.h"
#include "synth/params/groups/OperatorOwner.h"
#include "synth/params/values/FreqParams.h"
#include "synth/params/values/ModRangeAmountParam.h"
#include "synth/params/values/OperatorLevelParams.h"
#include "synth/params/values/OperatorModSourceParam.h"
#include "synth/params/values/WaveParam.h"

#include <array>
#include <cstdint>
#include <iosfwd>

namespace Synth {

// The active modulation routes of one operator, as the renderer walks them: {source id, slot}
// pairs in the order they became active. Changed and read only under the engine part's mutex.
struct ModRouteList
{
    struct Entry
    {
        std::int8_t source = -1;
        std::uint8_t slot = 0;
    };
    std::array<Entry, OperatorData::s_modSlotCount> entries{};
    std::uint8_t count = 0;

    bool contains(int source, int slot) const;
    void add(int source, int slot);
    void remove(int source, int slot);
};

// The six parameters of one modulation source slot ("LFO1", "LFO2", "Src3" .. "Src5").
struct ModSlotParams
{
    using Range =
        ControllingParamT<GroupedParamT<ParameterChoiceT<std::uint8_t, 3, BoundValueT<std::uint8_t>>>>;
    using Polarity = GroupedParamT<ParameterChoiceT<std::uint8_t, 3, BoundValueT<std::uint8_t>>>;

    ModSlotParams(GroupParamT* pOwner, int slot, ControllingParam* pSource, OperatorData& data,
                  PartEngineLink* pLink);

    Range pitchRange;
    GroupedParamT<PModAmountParam> pitchAmount;
    Polarity pitchPolarity;
    Range ampRange;
    GroupedParamT<AModAmountParam> ampAmount;
    Polarity ampPolarity;
};

// One FM operator of a part, "Op1" .. "Op6": switch, level, frequency, waveform, feedback, the
// three selectable modulation sources and the amounts, ranges and polarities of its five source
// slots, and its envelope " Env". It keeps the operator's active modulation routes for the
// renderer and reads the texts of older versions.
class OperatorParams : public GroupParamT, public PartEngineLink, public EnvelopeOwner
{
public:
    static constexpr int s_paramCount = 43;

    OperatorParams(GroupParamT* pParent, OperatorOwner& owner, int opIndex, ParameterFloatPos* pTempo);
    ~OperatorParams() override;

    // The operators of the part know each other once all six exist.
    void linkOperators();

    int getIndex() const { return _opIndex; }
    int getDepth() const { return _role.depth(); }
    OperatorData& getData() { return _owner.getPartData().operators[_opIndex]; }
    const ModRouteList& getModRoutes() const { return _routes; }
    EnvelopeGroup& getEnvelope() { return _envelope; }
    ModSlotParams& getSlot(int slot) { return *_slots[static_cast<std::size_t>(slot)]; }
    OperatorModSourceParam& getModSource(int slot)
    {
        return *_modSources[static_cast<std::size_t>(slot - 2)];
    }
    // The source id a slot currently listens to (LFO1 0, LFO2 1, the selectors' values for 2-4).
    int getSlotSource(int slot) const;

    void copyFrom(int sourceOp, const ParamChangeContext* pContext);

    // Group operations.
    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    void readValues(std::istream& is, LoadContext& lc) override;
    void applyValues(LoadContext& lc) override;
    ParamBlock* getBlock(std::uint16_t blockIndex) override;
    bool hasMultiGroup(const ParameterBase* pParam) const override;
    ParamBlock* getMultiGroup(const ParameterBase* pParam) override;

    // PartEngineLink: the route list.
    bool isBound() const override { return _owner.getEngineAccess() != nullptr; }
    std::mutex& getMutex() override { return _owner.getEngineAccess()->getMutex(); }
    void changed(ParameterBase* pParam) override { updateModRoutes(pParam); }
    void updateModRoutes(ParameterBase* pParam);

    // EnvelopeOwner.
    const LevelDbParam& getAmplitudeParam() const override { return amplitude; }
    const OperatorRole& getRole() const override { return _role; }
    EnvelopeGroup* getOperatorEnvelope(int opIndex) override;
    bool isPartFlagSet() const override { return _owner.isPartFlagSet(); }

private:
    void randomiseSlotPitchPresets(RandomSource& source, const ParamChangeContext* pContext, int slot);
    std::vector<ParameterBase*> paramList();
    void addRoute(int source, int slot);
    void removeRoute(int source, int slot);
    int paramPosition(const ParameterBase* pParam) const;

    OperatorOwner& _owner;
    ModRouteList _routes;
    const std::uint8_t _opIndex;
    OperatorRole _role;

public:
    // In list order.
    BoundSwitch on;
    LevelDbParam amplitude;
    ControllingParamT<ParameterChoiceT<std::uint8_t, 3, BoundValueT<std::uint8_t>>> freqMode;
    FreqCoarseParam freqCoarse;
    FreqFineParam freqFine;
    GroupedParamT<WaveParam> wave;
    GroupedParamT<BoundFloatPos> depth;
    GroupedParamT<ParameterChoiceT<std::uint8_t, 5, BoundValueT<std::uint8_t>>> sync;
    GroupedParamT<FeedbackSourceParam> fbInOp;
    GroupedParamT<FeedbackParam> feedback;

private:
    std::array<ModSlotParams*, OperatorData::s_modSlotCount> _slots{};
    std::array<OperatorModSourceParam*, 3> _modSources{};
    ModSlotParams _lfo1;
    ModSlotParams _lfo2;
    GroupedParamT<OperatorModSourceParam> _modSrc3;
    ModSlotParams _src3;
    GroupedParamT<OperatorModSourceParam> _modSrc4;
    ModSlotParams _src4;
    GroupedParamT<OperatorModSourceParam> _modSrc5;
    ModSlotParams _src5;
    EnvelopeGroup _envelope;
    ParamRangeBlock _block;
    std::array<ParameterBase*, 6> _multi{};
    ParamRangeBlock _multiBlock;
};

}  // namespace Synth
