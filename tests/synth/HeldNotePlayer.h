#pragma once

#include "Parameters/ParamChangeContext.h"
#include "Parameters/RandomSource.h"
#include "synth/EditorNotifier.h"
#include "synth/Engine.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/ChangeContexts.h"

namespace heldnotes {

// One engine of a given build with the benchmark's shape of patch: every operator sounding,
// feedback on, short envelopes that reach their sustain within a few thousand frames. Tests play
// notes into their sustain, change something, and compare its output with another player's.
class HeldNotePlayer
{
public:
    static constexpr int s_blockSize = 64;

    HeldNotePlayer(int level, Synth::EditorNotifier* pEditor) : _engine(2, level)
    {
        _engine.setup(48000, s_blockSize, 2, 16);
        _engine.resume();
        _engine.setEditorNotifier(pEditor);
        set("Part Algorithm", "4-2");
        set("Op6 Feedback", "0.5");
        for (int op = 1; op <= 6; ++op) {
            const std::string prefix = "Op" + std::to_string(op) + " Env ";
            set(prefix + "Attack Time", "0.02");
            set(prefix + "Decay 1 Time", "0.02");
            set(prefix + "Decay 2 Time", "0.02");
        }
    }

    // A parameter of the part by the name a host shows: a choice's text or a normalised value.
    void set(std::string_view name, std::string_view text)
    {
        Synth::SynthParams& params = _engine.getParams();
        std::vector<Synth::HostParamRecord> synthRecords;
        std::vector<Synth::HostParamRecord> partRecords;
        params.buildHostRegistry(synthRecords, partRecords);
        for (std::size_t i = 0; i < partRecords.size(); ++i) {
            if (std::string(partRecords[i].groupName) + ' ' + partRecords[i].pParam->getName() != name)
                continue;
            ParameterBase& param = *params.getHostParam(params.getSynthParamCount() + static_cast<int>(i));
            if (!param.isDiscrete()) {
                param.setNormalised(std::stof(std::string(text)), &s_plainChange);
                return;
            }
            for (int c = 0; c < param.getNumChoices(); ++c)
                if (param.getChoiceText(c) == text) {
                    param.setInt(c, &s_plainChange);
                    return;
                }
            FAIL() << name << " has no choice " << text;
        }
        FAIL() << "no part parameter " << name;
    }
    void midi(std::uint8_t status, std::uint8_t a, std::uint8_t b)
    {
        _engine.getMidiQueue().push({status, a, b, 0});
    }
    // The output of `blocks` blocks, both channels, as bits. A note's random values come from the
    // thread's engines, seeded alike for every call, so that two players draw the same.
    std::vector<std::uint32_t> render(int blocks)
    {
        randomEngine32().seed(41);
        randomEngine64().seed(41);
        std::vector<std::uint32_t> bits;
        for (int b = 0; b < blocks; ++b) {
            _engine.render(s_blockSize, false, false);
            for (int c = 0; c < 2; ++c) {
                const std::size_t at = bits.size();
                bits.resize(at + s_blockSize);
                std::memcpy(bits.data() + at, _engine.getOutputBuffers()[c], s_blockSize * sizeof(float));
            }
        }
        return bits;
    }

    Synth::Engine& engine() { return _engine; }
    Synth::PartEngine& part() { return *_engine.getPart(0); }

private:
    Synth::Engine _engine;
};

}  // namespace heldnotes
