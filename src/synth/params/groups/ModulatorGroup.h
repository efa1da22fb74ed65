#pragma once

#include "Parameters/GroupParamT.h"
#include "Parameters/ParamGroupListener.h"
#include "Parameters/ParameterFloatPos.h"
#include "common/TakeRaised.h"
#include "synth/params/groups/AmpScalingBlock.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace Synth {

class TimeSyncParam;

// The base of the LFO and sample-and-hold groups: the amplitude-scaling block with its "Amp
// Scale ModSrc", and the change mask the run-time modulator takes (63 means everything).
class ModulatorGroup : public GroupParamT, public ParamGroupListener
{
public:
    static constexpr std::uint8_t s_everything = 63;
    static constexpr std::uint8_t s_waveChanged = 0x20;

    // Takes the bits raised since the last call (the audio thread, once per step).
    std::uint8_t takeChanged() { return takeRaised(_changeMask); }
    AmpScalingBlock& getAmpScaling() { return _ampScaling; }

    Kind getKind() const override { return Kind::Internal; }

    // The delay in whole samples follows this lane count; the process's own by default.
    static void setLaneCountForTests(int lanes);

protected:
    ModulatorGroup(GroupParamT* pParent, std::string name, std::initializer_list<ParameterBase*> params,
                   PartEngineAccess* pEngine, ParameterFloatPos* pTempo, ParameterFloatPos* pSampleRate,
                   std::uint8_t initialMask);
    ~ModulatorGroup() override;

    void raise(std::uint8_t bits) { _changeMask.fetch_or(bits, std::memory_order_release); }
    // The delay in whole samples from `delay` (seconds, or a division of the tempo) and the part's
    // sample rate. Any of them may change on its own thread (the tempo on the audio thread, the
    // delay on an editor's): the call that stores last checks that what it stored still holds.
    void updateDelay(const TimeSyncParam& delay);
    // Registers the group with the parameters it watches (and the tempo and the part's sample
    // rate, which a synced or a free delay follows). The kinds unregister in their own
    // destructors, while the parameters they watch still exist.
    void watch(std::initializer_list<ParameterBase*> params);
    void unwatch();

    AmpScalingBlock _ampScaling;

public:
    SourceListParam ampScaleModSrc;

private:
    ParameterFloatPos* const _pTempo;
    ParameterFloatPos* const _pSampleRate;
    std::vector<ParameterBase*> _watched;
    std::atomic<std::uint8_t> _changeMask;
};

}  // namespace Synth
