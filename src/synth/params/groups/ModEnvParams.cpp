/*
 * Extends the envelope with four amplitude-scaling parameters, appended to the inherited list and
 * also grouped as a block of their own.
 */
#include "synth/params/groups/ModEnvParams.h"

#include "Parameters/LoadContext.h"

namespace Synth {

ModEnvParams::ModEnvParams(GroupParamT* pParent, ParameterFloatPos* pTempo, PartEngineAccess* pEngine)
    : EnvelopeGroup(pParent, pTempo, pEngine, {}), _ampScaling(this, pEngine),
      ampScaleModSrc(this, "Amp Scale ModSrc", SourceListParam::s_list9, -1, _ampScaling.sourceStorage())
{
    // The source parameter takes its storage from _ampScaling, so it can be bound back only once
    // both exist.
    _ampScaling.bindSource(&ampScaleModSrc);
    appendParams(
        {&_ampScaling.voiceMode, &_ampScaling.mwAmpScale, &ampScaleModSrc, &_ampScaling.ampScaleAmt});
    const auto& params = getParams();
    // Index size - 4 is the first entry just appended. The append may move the list, so the span
    // is taken after it.
    _ampBlock.assign(std::span<ParameterBase* const>(params).subspan(params.size() - 4));
    _ampScaling.voiceMode.addListener(this);
}

ModEnvParams::~ModEnvParams()
{
    _ampScaling.voiceMode.removeListener(this);
}

void ModEnvParams::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    EnvelopeGroup::randomiseAll(source, pContext);
    _ampScaling.randomise(source, pContext);
}

void ModEnvParams::applyValues(LoadContext& lc)
{
    // Versions 0 to 4 get source -1 and a normalised amount of 0.5; negative versions skip this.
    if (lc.version >= 0 && lc.version < 5) {
        ampScaleModSrc.setValue(static_cast<std::int8_t>(-1), lc.context);
        _ampScaling.ampScaleAmt.setNormalised(0.5f, lc.context);
    }
    GroupParamT::applyValues(lc);
}

}  // namespace Synth
