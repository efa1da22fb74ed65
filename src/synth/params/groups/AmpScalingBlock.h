#pragma once

#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPosNeg.h"
#include "Parameters/SourceSelector.h"
#include "synth/params/groups/PartEngineAccess.h"

#include <atomic>
#include <cstdint>

struct LoadContext;

namespace Synth {

class ModSourceParam;

// The part of every modulator group (LFOs, sample-and-hold, modulation envelope) that decides
// whether the modulator runs per voice and how its output level is scaled: row 0 by the
// modulation wheel ("MW Amp Scale", whose fixed source is "Dummy MW"), row 1 by one chosen source ("Amp Scale
// ModSrc", "Amp Scale Amt"). The rows in use are kept as (source, row) pairs, which the engine part reads
// under its mutex. It also keeps the modulator's "Delay" in whole samples on a multiple of the lane count.
class AmpScalingBlock : public PartEngineLink
{
public:
    struct RoutePair
    {
        std::uint8_t source = 255;  // 255: free
        std::uint8_t row = 0;
    };

    // The source lists of "Amp Scale ModSrc": LFOs and sample-and-hold offer every per-note and
    // controller source, the modulation envelope nine of them.
    static const SourceListParam::List s_lfoSources;

    // pEngine: the engine part, or null for the parameters of a part that exists only as data.
    explicit AmpScalingBlock(GroupParamT* pOwner, PartEngineAccess* pEngine);

    // The group builds its "Amp Scale ModSrc" with this block's storage and link, then binds it.
    BoundValueT<std::int8_t>::Arg sourceStorage() { return {&_modSrc, this}; }
    void bindSource(SourceListParam* pSource) { _pModSrc = pSource; }

    bool isBound() const override { return _pEngine != nullptr; }
    std::mutex& getMutex() override { return _pEngine->getMutex(); }
    void changed(ParameterBase* pParam) override { rowChanged(pParam); }

    // Tells the engine part of uses that begin or end with a change of a row, and keeps the pairs.
    void rowChanged(ParameterBase* pParam);
    // The modulator's delay in whole samples, rounded to a multiple of `lanes`.
    void updateDelaySamples(float delaySeconds, float sampleRate, int lanes);
    static int roundToLanes(int samples, int lanes);
    int getDelaySamples() const { return _delaySamples.load(std::memory_order_relaxed); }

    void randomise(RandomSource& source, const ParamChangeContext* pContext);
    // Texts up to version 4 had a velocity scaling "Vel Amp Scale" where row 1 is now.
    void convertVelAmpScale(LoadContext& lc);

    int getPairCount() const { return _pairCount; }
    RoutePair getPair(int i) const { return _pairs[i]; }

private:
    void addPair(int source, int row);
    void removePair(int source, int row);
    int sourceOfRow(int row) const;

    PartEngineAccess* const _pEngine;
    // Row 0's source: the process-wide "Dummy MW", never changed.
    const ModSourceParam* const _pMwSource;
    SourceListParam* _pModSrc = nullptr;
    RoutePair _pairs[2];
    std::uint8_t _pairCount = 0;
    std::atomic<std::int32_t> _delaySamples{0};
    float _mwAmpScale = 0.0f;
    float _ampScaleAmt = 0.0f;
    std::uint8_t _voiceMode = 1;
    std::int8_t _modSrc = -1;

public:
    ParameterChoiceT<std::uint8_t, 3, BoundValueT<std::uint8_t>> voiceMode;
    BoundFloatPosNeg mwAmpScale;
    BoundFloatPosNeg ampScaleAmt;
};

}  // namespace Synth
