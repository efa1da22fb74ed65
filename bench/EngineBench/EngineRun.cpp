/*
 * Builds a synth engine with a fixed patch, feeds it held notes and renders it block by block for
 * timing. The constructor sizes the engine, adds the parts and then sets parameters by their
 * displayed names, ending with one render so that the settings are in place before a note is
 * queued. Notes go in through the MIDI queue, and the voice count and peak are read back from the
 * engine after rendering. A name or value that does not match throws, so a changed parameter list
 * stops the run instead of timing another patch.
 */
#include "EngineRun.h"

#include "Parameters/ParamChangeContext.h"
#include "synth/PartEngine.h"
#include "synth/params/SynthParams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

const ParamChangeContext s_edit{};

std::string labelOf(const Synth::HostParamRecord& record)
{
    return std::string(record.groupName) + ' ' + record.pParam->getName();
}

void setParam(ParameterBase& param, std::string_view name, std::string_view text)
{
    // A discrete parameter takes the exact text of a choice, not its index; "1" therefore selects
    // the choice labelled "1", whereas for a continuous parameter it means full scale.
    if (param.isDiscrete()) {
        for (int i = 0; i < param.getNumChoices(); ++i)
            if (param.getChoiceText(i) == text) {
                param.setInt(i, &s_edit);
                return;
            }
        throw std::runtime_error("\"" + std::string(name) + "\" has no choice \"" + std::string(text) + "\"");
    }
    float value = 0.0f;
    const auto [pEnd, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "0.5x" is refused although its start parses.
    if (error != std::errc{} || pEnd != text.data() + text.size() || value < 0.0f || value > 1.0f)
        throw std::runtime_error("\"" + std::string(text) + "\" is no normalised value for \"" +
                                 std::string(name) + "\"");
    param.setNormalised(value, &s_edit);
}

}  // namespace

EngineRun::EngineRun(const Setup& setup) : _setup(setup)
{
    _pEngine = std::make_unique<Synth::Engine>(2, setup.level);
    _pEngine->setup(s_sampleRate, s_blockSize, 2, s_voicesPerPart);
    _pEngine->resume();
    // Starts at 1 because the engine already has its first part. The parts must exist before
    // setByName, which writes to each of them.
    for (int p = 1; p < setup.parts; ++p)
        _pEngine->addPart();

    setByName("Part Algorithm", "4-2");
    setByName("Op6 Feedback", "0.5");
    setByName("Part Oversampling", std::to_string(setup.oversampling));
    if (setup.bEffects) {
        setByName("FX OD Overdrive", "0.5");
        setByName("FX Chorus Mode", "1");
        setByName("FX Dly Level", "0.5");
    }
    if (setup.bReverb) {
        setByName("FX Reverb On", "1");
        setByName("FX Reverb Level", "0.8");
        setByName("Part Reverb Send", "0.6");
    }
    // Parameter changes reach the voices at the parts' next preparation.
    _pEngine->render(s_blockSize, false, false);
}

// Out of line, so that a profiler can count this function alone (callgrind's --toggle-collect).
void EngineRun::renderBlock()
{
    _pEngine->render(s_blockSize, false, false);
}

void EngineRun::setByName(std::string_view name, std::string_view text)
{
    Synth::SynthParams& params = _pEngine->getParams();
    std::vector<Synth::HostParamRecord> synthRecords;
    std::vector<Synth::HostParamRecord> partRecords;
    params.buildHostRegistry(synthRecords, partRecords);
    for (const Synth::HostParamRecord& record : synthRecords)
        if (labelOf(record) == name) {
            setParam(*record.pParam, name, text);
            return;
        }
    // A part parameter is set alike in all parts. Host indices run through the synth's parameters,
    // then one equal-sized group per part: with 10 synth and 50 part parameters, record 3 of the
    // second part is 10 + 50 + 3 = 63.
    for (std::size_t i = 0; i < partRecords.size(); ++i)
        if (labelOf(partRecords[i]) == name) {
            for (int p = 0; p < _setup.parts; ++p) {
                const int index = params.getSynthParamCount() + p * static_cast<int>(partRecords.size()) +
                                  static_cast<int>(i);
                Synth::SynthParams::HostLookup lookup;
                ParameterBase* pParam = params.getHostParam(index);
                // Comparing names catches an index layout that differs from the one computed
                // above, before a wrong parameter is written.
                if (pParam == nullptr ||
                    std::strcmp(pParam->getName(), partRecords[i].pParam->getName()) != 0)
                    throw std::runtime_error("part " + std::to_string(p + 1) + " has no \"" +
                                             std::string(name) + "\"");
                setParam(*pParam, name, text);
            }
            return;
        }
    throw std::runtime_error("the engine has no parameter \"" + std::string(name) + "\"");
}

void EngineRun::holdNotes(int firstKey, int count, int velocity)
{
    // Consecutive keys from firstKey, all at frame offset-free value 0 in the last field; nothing
    // is rendered here.
    for (int k = 0; k < count; ++k)
        _pEngine->getMidiQueue().push(
            {0x90, static_cast<std::uint8_t>(firstKey + k), static_cast<std::uint8_t>(velocity), 0});
}

int EngineRun::getActiveVoices() const
{
    int voices = 0;
    for (int p = 0; p < _pEngine->getPartCount(); ++p)
        voices += static_cast<int>(_pEngine->getPart(p)->getAllocator().getActiveOrder().size());
    return voices;
}

float EngineRun::getLastPeak() const
{
    // Covers both channels of the latest block only, so exactly 0 means that block was silent, not
    // the whole run.
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < s_blockSize; ++k)
            peak = std::max(peak, std::fabs(_pEngine->getOutputBuffers()[c][k]));
    return peak;
}
