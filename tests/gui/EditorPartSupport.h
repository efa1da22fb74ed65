#pragma once

#include "Effects/FxReverbParams.h"
#include "synth/PartEngine.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/params/SynthParams.h"

#include <memory>

namespace guitest {

// A synth's parameter tree with one engine part, as the editor's operator controls bind to it.
struct EditorPart
{
    FxReverbParams reverb{&synth};
    Synth::SynthParams synth{reverb};
    Synth::MidiEventQueue queue;
    std::unique_ptr<Synth::PartEngine> pPart = std::make_unique<Synth::PartEngine>(nullptr, synth, queue);

    Synth::OperatorParams& op(int index)
    {
        return *pPart->getParams().getOperators()[static_cast<std::size_t>(index)];
    }
};

}  // namespace guitest
