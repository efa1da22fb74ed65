#pragma once
// A part as the editor's envelope controls see it: the synth root with its reverb and one part
// that exists only as data, whose envelopes tell a recording host bridge of every edit the
// editor makes.
#include "../plugin/RecordingHostBridge.h"
#include "Effects/FxReverbParams.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"
#include "synth/params/groups/EnvelopeGroup.h"

#include <string>
#include <vector>

namespace guitest {

class EnvelopeTestPart
{
public:
    EnvelopeTestPart()
    {
        synth.addPart(&part);
        recordedHostCalls().clear();
    }
    ~EnvelopeTestPart()
    {
        for (ParameterBase* p : _heard)
            p->removeListener(&bridge);
    }
    EnvelopeTestPart(const EnvelopeTestPart&) = delete;
    EnvelopeTestPart& operator=(const EnvelopeTestPart&) = delete;

    // Operator op's envelope (0..5), or the modulation envelope (6).
    Synth::EnvelopeGroup& envelope(int op) { return *part.getEnvelopes()[static_cast<std::size_t>(op)]; }

    // The host hears every edit of these parameters.
    void listen(std::initializer_list<ParameterBase*> params)
    {
        for (ParameterBase* p : params) {
            p->addListener(&bridge);
            _heard.push_back(p);
        }
    }
    // The calls a host sees for a single edit of p to its current value.
    static std::vector<std::string> singleEdit(const ParameterBase& p)
    {
        const std::string index = std::to_string(p.getHostIndex());
        return {"begin " + index, "automate " + index + " " + std::to_string(p.getNormValue()).substr(0, 4),
                "end " + index};
    }

    FxReverbParams reverb{&synth};
    Synth::SynthParams synth{reverb};
    Synth::DetachedPartParams part{&synth};
    RecordingHostBridge bridge;

private:
    std::vector<ParameterBase*> _heard;
};

}  // namespace guitest
