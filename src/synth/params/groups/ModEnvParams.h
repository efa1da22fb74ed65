#pragma once

#include "synth/params/groups/AmpScalingBlock.h"
#include "synth/params/groups/EnvelopeGroup.h"

namespace Synth {

// "ModEnv", the part's modulation envelope: the bipolar envelope kind followed by the
// amplitude-scaling block ("Voice Mode", "MW Amp Scale", "Amp Scale ModSrc", "Amp Scale Amt"),
// which is its block 0. It has no velocity or keyboard scaling of its own at first.
class ModEnvParams : public EnvelopeGroup
{
public:
    explicit ModEnvParams(GroupParamT* pParent, ParameterFloatPos* pTempo,
                          PartEngineAccess* pEngine = nullptr);
    ~ModEnvParams() override;

    AmpScalingBlock& getAmpScaling() { return _ampScaling; }

    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    // Texts before version 5 had no amplitude scaling by a chosen source.
    void applyValues(LoadContext& lc) override;

protected:
    ParamBlock* getAmpScalingBlock() override { return &_ampBlock; }

private:
    AmpScalingBlock _ampScaling;

public:
    SourceListParam ampScaleModSrc;

private:
    ParamRangeBlock _ampBlock;
};

}  // namespace Synth
