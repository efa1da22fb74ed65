// Reference renders: a fixed suite of short performances through the whole engine (chords; 1, 2, 3,
// 9 and 64 notes; oversampling 1, 2 and 4; effects and reverb; four parts; edits, host automation
// and a whole patch loaded while notes sound; imported voices; every algorithm), rendered in every
// build and compared with what the engine rendered when the references were recorded.
//
// Each render keeps two records: the hash of every output bit, and a compact picture of the
// waveform (per stretch of frames and channel: its smallest and largest sample and two samples at
// varying places). A change that keeps the arithmetic must keep every bit; a change that moves
// the rounding must stay within the tolerance the builds agree to (s_rounding below). After such a deliberate
// change
// `./dev references --bits` records the new bits and keeps the recorded waveforms, so that the
// tolerance is still measured against the engine the suite was first recorded from; plain
// `./dev references` records both anew.
//
// Recording: SOLVANE_RECORD_REFERENCES=<data file> (with SOLVANE_RECORD_BITS_ONLY=1 for the
// bits alone) makes the recording test write the data file instead of comparing.

#include "Parameters/ParamChangeContext.h"
#include "SIMD/CpuFeatures.h"
#include "patch/sysex/SysExPatch.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/params/SynthParams.h"

#include "../../patch/sysex/SysExTestData.h"

#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Synth;

// The recorded suite: one entry per render and build.
struct RecordedRender
{
    const char* pName;
    int level;
    std::uint64_t bits;
    const char* pWaveform;  // base64 of the waveform picture's floats, little-endian
};

#include "ReferenceRenderData.inc"
#include "common/ChangeContexts.h"

constexpr int s_rate = 48000;
// Frames per stretch of the waveform picture.
constexpr int s_stretch = 512;
// A render whose arithmetic changed must stay this close to its recorded waveform (a share of its
// recorded peak): the 8-lane builds, which step alike and differ by fused rounding alone, agree
// within it (measured over the suite: under 1e-5).
constexpr float s_rounding = 1e-4f;
// The 4-lane build agrees with them within this share (see PartRenderBuilds).
constexpr float s_fourLanes = 1e-2f;

const ParamChangeContext s_host = ParamChangeContext::host(false);
const ParamChangeContext s_load = ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, false);

// One performance being rendered: the engine, its output so far, and parameters by the names a
// host shows ("Part Algorithm", "Op6 Feedback", "FX Reverb On").
class Performance
{
public:
    Performance(int level, int blockSize, int parts) : _blockSize(blockSize), _engine(2, level)
    {
        _engine.setup(s_rate, blockSize, 2, 64);
        _engine.resume();
        for (int p = 1; p < parts; ++p)
            _engine.addPart();
        _engine.getParams().buildHostRegistry(_synthRecords, _partRecords);
    }

    Engine& engine() { return _engine; }

    // Sets a synth parameter, or the parameter of every part (of part `part` alone when given);
    // `text` is a choice's text or a normalised value.
    void set(const std::string& name, const std::string& text, const ParamChangeContext& context = s_edit,
             int part = -1)
    {
        for (ParameterBase* pParam : find(name, part)) {
            if (pParam->isDiscrete()) {
                int choice = 0;
                while (choice < pParam->getNumChoices() && pParam->getChoiceText(choice) != text)
                    ++choice;
                if (choice == pParam->getNumChoices())
                    throw std::runtime_error("\"" + name + "\" has no choice \"" + text + "\"");
                pParam->setInt(choice, &context);
            } else
                pParam->setNormalised(std::stof(text), &context);
        }
    }
    void setInt(const std::string& name, int value, int part = -1)
    {
        for (ParameterBase* pParam : find(name, part))
            pParam->setInt(value, &s_edit);
    }

    void midi(std::uint8_t status, std::uint8_t a, std::uint8_t b)
    {
        _engine.getMidiQueue().push({status, a, b, 0});
    }
    void notesOn(int firstKey, int count, int step = 1, int velocity = 100, int channel = 0)
    {
        for (int k = 0; k < count; ++k)
            midi(static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(firstKey + k * step),
                 static_cast<std::uint8_t>(velocity - (k * 7) % 40));
    }
    void notesOff(int firstKey, int count, int step = 1, int channel = 0)
    {
        for (int k = 0; k < count; ++k)
            midi(static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(firstKey + k * step),
                 64);
    }

    // Renders at least `frames` frames, in whole blocks.
    void render(int frames)
    {
        for (int done = 0; done < frames; done += _blockSize) {
            _engine.render(_blockSize, false, false);
            for (int k = 0; k < _blockSize; ++k)
                for (int c = 0; c < 2; ++c)
                    _output.push_back(_engine.getOutputBuffers()[c][k]);
        }
    }

    const std::vector<float>& output() const { return _output; }

private:
    std::vector<ParameterBase*> find(const std::string& name, int part)
    {
        for (const HostParamRecord& record : _synthRecords)
            if (std::string(record.groupName) + ' ' + record.pParam->getName() == name)
                return {record.pParam};
        std::vector<ParameterBase*> found;
        SynthParams& params = _engine.getParams();
        for (std::size_t i = 0; i < _partRecords.size(); ++i)
            if (std::string(_partRecords[i].groupName) + ' ' + _partRecords[i].pParam->getName() == name)
                for (int p = 0; p < _engine.getPartCount(); ++p)
                    if (part < 0 || p == part)
                        found.push_back(params.getHostParam(params.getSynthParamCount() +
                                                            p * static_cast<int>(_partRecords.size()) +
                                                            static_cast<int>(i)));
        if (found.empty())
            throw std::runtime_error("no parameter \"" + name + "\"");
        return found;
    }

    int _blockSize;
    Engine _engine;
    std::vector<float> _output;  // interleaved stereo
    std::vector<HostParamRecord> _synthRecords;
    std::vector<HostParamRecord> _partRecords;
};

// The patch most renders start from: all six operators sounding in "4-2", feedback on top.
void fullPatch(Performance& p)
{
    p.set("Part Algorithm", "4-2");
    p.set("Op6 Feedback", "0.5");
}

void withEffects(Performance& p)
{
    p.set("FX OD Overdrive", "0.5");
    p.set("FX Chorus Mode", "1");
    p.set("FX Dly Level", "0.5");
}

void withReverb(Performance& p)
{
    p.set("FX Reverb On", "1");
    p.set("FX Reverb Level", "0.8");
    p.set("Part Reverb Send", "0.6");
}

// Held notes, then released, of the full patch.
void heldNotes(Performance& p, int notes, int oversampling, bool bEffects, bool bReverb)
{
    fullPatch(p);
    p.set("Part Oversampling", std::to_string(oversampling));
    if (bEffects)
        withEffects(p);
    if (bReverb)
        withReverb(p);
    p.render(256);
    p.notesOn(36, notes);
    p.render(6144);
    p.notesOff(36, notes);
    p.render(4096);
}

// Notes (first key, count, key step) held for `before` frames, one edit, `after` frames more, then
// released and rendered for 4096 frames.
struct Chord
{
    int firstKey;
    int count;
    int step;
};
void editDuringNotes(Performance& p, Chord chord, int before, std::pair<const char*, const char*> edit,
                     int after)
{
    p.notesOn(chord.firstKey, chord.count, chord.step);
    p.render(before);
    p.set(edit.first, edit.second);
    p.render(after);
    p.notesOff(chord.firstKey, chord.count, chord.step);
    p.render(4096);
}

std::vector<std::unique_ptr<Patch::SysExPatch>> sixOperatorBank()
{
    using namespace SysExTestData;
    std::vector<Voice6Op> voices;
    for (int number = 0; number < 32; ++number) {
        Voice6Op v = plainVoice6Op("ALG " + std::to_string(number));
        v.algorithm = static_cast<std::uint8_t>(number);
        v.feedback = static_cast<std::uint8_t>(number % 8);
        v.lfoPitchDepth = 20;
        v.pitchModSensitivity = 3;
        v.operators[1].ampModSensitivity = 2;
        v.lfoAmpDepth = 40;
        v.pitchLevels = {60, 50, 50, 45};
        v.operators[static_cast<std::size_t>(number % 6)].frequencyCoarse =
            static_cast<std::uint8_t>(1 + number % 5);
        voices.push_back(v);
    }
    return Patch::makeBankVoices(Patch::SysExKind::Bank6Op, bankFile6Op(voices, true));
}

std::vector<std::unique_ptr<Patch::SysExPatch>> fourOperatorBank()
{
    // Not the sample-and-hold wave (3): its random values differ from run to run.
    return Patch::makeBankVoices(Patch::SysExKind::Bank4Op,
                                 SysExTestData::bankFile4Op(SysExTestData::algorithmVoices4Op(3)));
}

void applyVoice(Performance& p, Patch::SysExPatch& voice)
{
    voice.ensureLoaded();
    voice.applyWithEdits(p.engine().getParams(), s_load);
    voice.getPart(0).applyWithEdits(p.engine().getPart(0)->getParams(), s_load);
}

struct Scenario
{
    std::string name;
    int blockSize;
    int parts;
    std::function<void(Performance&)> play;
    bool bPitchDrifts = false;  // a pitch modulator and envelope run through the whole render
};

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    // The default sound: a chord with the modulation wheel moving, released.
    list.push_back({"chord", 64, 1, [](Performance& p) {
                        p.notesOn(48, 4, 7);
                        p.render(2048);
                        for (int cc = 0; cc <= 120; cc += 20) {
                            p.midi(0xB0, 1, static_cast<std::uint8_t>(cc));
                            p.render(256);
                        }
                        p.midi(0xE0, 0, 90);
                        p.render(1024);
                        p.notesOff(48, 4, 7);
                        p.render(4096);
                    }});
    for (int notes : {1, 2, 3, 9, 64})
        list.push_back({"notes" + std::to_string(notes), 128, 1,
                        [notes](Performance& p) { heldNotes(p, notes, 1, false, false); }});
    for (int os : {2, 4}) {
        list.push_back({"os" + std::to_string(os) + "_notes3", 128, 1,
                        [os](Performance& p) { heldNotes(p, 3, os, false, false); }});
        list.push_back({"os" + std::to_string(os) + "_notes64", 256, 1,
                        [os](Performance& p) { heldNotes(p, 64, os, false, false); }});
    }
    list.push_back({"effects", 128, 1, [](Performance& p) { heldNotes(p, 9, 1, true, false); }});
    list.push_back({"reverb", 128, 1, [](Performance& p) { heldNotes(p, 9, 1, false, true); }});
    list.push_back({"os2_effects_reverb", 256, 1, [](Performance& p) { heldNotes(p, 9, 2, true, true); }});
    list.push_back({"delay_level0_then_raised", 128, 1, [](Performance& p) {
                        fullPatch(p);
                        withEffects(p);
                        p.set("FX Dly Level", "0");
                        p.render(256);
                        editDuringNotes(p, {48, 3, 5}, 3072, {"FX Dly Level", "0.7"}, 2048);
                    }});
    // The part's sample-and-hold, gliding between its holds of LFO1, routed to the part's level.
    list.push_back({"snh_smoothed_to_level", 128, 1, [](Performance& p) {
                        fullPatch(p);
                        p.set("LFO1 Rate", "0.7");
                        p.set("S&H Rate", "0.6");
                        p.set("S&H Smoothing", "0.7");
                        p.set("MM Source 2", "S&&H");
                        p.set("MM Dest 2", "PartLvl");
                        p.set("MM Amt 2", "0.9");
                        p.render(256);
                        p.notesOn(48, 3, 5);
                        p.render(8192);
                        p.notesOff(48, 3, 5);
                        p.render(4096);
                    }});
    list.push_back({"four_parts", 256, 4, [](Performance& p) {
                        fullPatch(p);
                        withEffects(p);
                        withReverb(p);
                        p.set("Part Oversampling", "2", s_edit, 1);
                        p.set("Part Algorithm", "1-1", s_edit, 2);
                        p.set("Part Oversampling", "4", s_edit, 3);
                        p.render(256);
                        p.notesOn(40, 9, 3);
                        p.render(4096);
                        p.notesOff(40, 9, 3);
                        p.render(4096);
                    }});
    list.push_back({"four_parts_64", 256, 4, [](Performance& p) { heldNotes(p, 64, 2, true, true); }});
    // Edits while notes sound: operator, envelope, algorithm and routing changes.
    list.push_back(
        {"edits_during_notes", 128, 1, [](Performance& p) {
             fullPatch(p);
             p.render(128);
             p.notesOn(45, 9, 2);
             p.render(1024);
             const std::pair<const char*, const char*> edits[] = {
                 {"Op2 Amplitude", "0.4"},  {"Op3 Freq Coarse", "0.3"}, {"Op1 Env Attack Time", "0.2"},
                 {"Part Algorithm", "2-3"}, {"Op4 Feedback", "0.8"},    {"Op2 LFO1 P.Mod", "0.6"},
                 {"Part Pan", "0.7"},       {"Part Algorithm", "6-1"},  {"Op5 Env Release Time", "0.6"},
                 {"Op6 Amplitude", "0.9"},  {"Op1 Depth", "0.3"},       {"Part Output Level", "0.5"}};
             for (const auto& [name, value] : edits) {
                 p.set(name, value);
                 p.render(384);
             }
             p.notesOff(45, 9, 2);
             p.render(4096);
         }});
    // Host automation every block, and the pitch bend moving.
    list.push_back({"automation_during_notes", 128, 1, [](Performance& p) {
                        fullPatch(p);
                        p.set("Part Oversampling", "2");
                        p.render(128);
                        p.notesOn(50, 3, 4);
                        for (int b = 0; b < 48; ++b) {
                            const float x = 0.5f + 0.45f * std::sin(0.2f * static_cast<float>(b));
                            p.set("Op2 Amplitude", std::to_string(x), s_host);
                            p.set("Op6 Feedback", std::to_string(1.0f - x), s_host);
                            p.midi(0xE0, 0, static_cast<std::uint8_t>(64 + b));
                            p.render(128);
                        }
                        p.notesOff(50, 3, 4);
                        p.render(4096);
                    }});
    // A whole patch loaded while notes sound, as a program change does.
    list.push_back({"program_change_during_notes", 128, 1,
                    [](Performance& p) {
                        auto bank = sixOperatorBank();
                        applyVoice(p, *bank[4]);
                        p.render(128);
                        p.notesOn(48, 5, 3);
                        p.render(3072);
                        applyVoice(p, *bank[21]);
                        p.render(3072);
                        p.notesOff(48, 5, 3);
                        p.render(4096);
                    },
                    true});
    for (int voice = 0; voice < 32; ++voice)
        list.push_back({"sysex6_" + std::to_string(voice), 128, 1,
                        [voice](Performance& p) {
                            auto bank = sixOperatorBank();
                            applyVoice(p, *bank[static_cast<std::size_t>(voice)]);
                            p.render(128);
                            p.notesOn(48, 9, 2);
                            p.render(2048);
                            p.notesOff(48, 9, 2);
                            p.render(2048);
                        },
                        true});
    for (int voice = 0; voice < 8; ++voice)
        list.push_back({"sysex4_" + std::to_string(voice), 128, 1, [voice](Performance& p) {
                            auto bank = fourOperatorBank();
                            applyVoice(p, *bank[static_cast<std::size_t>(voice)]);
                            p.render(128);
                            p.notesOn(60, 2, 7);
                            p.render(2048);
                            p.notesOff(60, 2, 7);
                            p.render(2048);
                        }});
    // Held long enough to reach the sustain, where batches of voices hold still, with what may
    // move them on during it: a sustain level, an operator's amplitude and switch, the pan, the
    // pitch bend, feedback, a depth, a note ended and begun again amid the others.
    list.push_back({"sustain_64", 256, 1, [](Performance& p) {
                        fullPatch(p);
                        p.render(256);
                        p.notesOn(36, 64);
                        p.render(48000);
                        const std::pair<const char*, const char*> edits[] = {
                            {"Op3 Env Sustain Level", "0.6"}, {"Op2 Amplitude", "0.4"}, {"Part Pan", "0.3"},
                            {"Op6 Feedback", "0.8"},          {"Op4 On", "0"},          {"Op4 On", "1"}};
                        for (const auto& [name, value] : edits) {
                            p.set(name, value);
                            p.render(2048);
                        }
                        p.midi(0xE0, 0, 80);
                        p.render(2048);
                        p.midi(0x80, 40, 64);
                        p.render(2048);
                        p.midi(0x90, 40, 90);
                        p.render(4096);
                        p.notesOff(36, 64);
                        p.render(4096);
                    }});
    // 64 notes through their attacks and decays, where whole batches of voices walk their envelope
    // curves together: the curves of every kind (log, linear, exponential and its steepest),
    // rates spread by velocity and key, a looping envelope, and what may move them on amid the
    // walk: an operator's amplitude, an attack and a decay time, a sustain level, the pitch bend,
    // held notes struck again, notes ended early and begun again, and the whole chord's release.
    list.push_back({"attack_64_edits", 128, 1, [](Performance& p) {
                        fullPatch(p);
                        p.setInt("Op2 Env Attack Slope", 3);
                        p.setInt("Op3 Env Attack Slope", 5);
                        p.setInt("Op4 Env Decay 1 Slope", 1);
                        p.setInt("Op5 Env Decay 1 Slope", 3);
                        p.setInt("Op6 Env Decay 1 Slope", 6);
                        p.set("Op1 Env Vel On Rate Scale", "0.8");
                        p.set("Op2 Env Attack Time", "0.3");
                        p.setInt("Op1 Env Looping", 1);
                        p.set("Op1 Env Loop Start Stage", "Attack");
                        p.set("Op1 Env Loop End Stage", "Decay 1");
                        p.render(256);
                        p.notesOn(36, 64);
                        p.render(1536);
                        const std::pair<const char*, const char*> edits[] = {
                            {"Op2 Amplitude", "0.5"},        {"Op1 Env Attack Time", "0.35"},
                            {"Op4 Env Decay 1 Time", "0.2"}, {"Op5 Env Sustain Level", "0.3"}};
                        for (const auto& [name, value] : edits) {
                            p.set(name, value);
                            p.render(1536);
                        }
                        p.midi(0xE0, 0, 70);
                        p.render(1024);
                        p.notesOn(90, 4, 1, 70);
                        p.render(1024);
                        p.notesOff(44, 6);
                        p.render(3072);
                        p.notesOn(44, 3, 2, 80);
                        p.render(6144);
                        p.notesOff(36, 64);
                        p.render(12288);
                    }});
    list.push_back({"sustain_os2_notes9", 64, 1, [](Performance& p) {
                        fullPatch(p);
                        p.set("Part Oversampling", "2");
                        p.render(64);
                        editDuringNotes(p, {48, 9, 2}, 40000, {"Op1 Depth", "0.5"}, 4096);
                    }});
    // Every algorithm with 9 voices: in the 8-lane builds a full batch and a lone voice, so both
    // kinds of kernel play it.
    for (int algorithm = 0; algorithm < 39; ++algorithm)
        list.push_back({"algorithm" + std::to_string(algorithm), 128, 1, [algorithm](Performance& p) {
                            p.setInt("Part Algorithm", algorithm);
                            for (int op = 1; op <= 6; ++op)
                                p.set("Op" + std::to_string(op) + " Feedback", std::to_string(0.1 * op));
                            p.render(128);
                            p.notesOn(40, 9, 3);
                            p.render(2048);
                            p.notesOff(40, 9, 3);
                            p.render(2048);
                        }});
    return list;
}

// What is kept of one render.
struct Signature
{
    std::uint64_t bits = 0;
    std::vector<float> waveform;
};

std::uint64_t hashOf(const std::vector<float>& output);

// The render uses the processor's approximate reciprocal, whose bits are the processor's own (an
// emulator, or another maker's processor, gives others): the recorded bits are compared only
// where it answers as on the processor they were recorded on.
std::uint64_t reciprocalSignature()
{
    std::vector<float> answers;
    for (int i = 0; i < 4096; i += 4) {
        alignas(16) float x[4];
        for (int k = 0; k < 4; ++k)
            x[k] = 1.0f + static_cast<float>(i + k) / 4096.0f;
        _mm_store_ps(x, _mm_rcp_ps(_mm_load_ps(x)));
        answers.insert(answers.end(), x, x + 4);
    }
    return hashOf(answers);
}

std::uint64_t hashOf(const std::vector<float>& output)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (float x : output) {
        std::uint32_t word;
        std::memcpy(&word, &x, sizeof word);
        for (int b = 0; b < 4; ++b) {
            hash ^= (word >> (8 * b)) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// Per stretch of frames and channel: the smallest and largest sample, and two samples at places
// that move from stretch to stretch.
std::vector<float> waveformOf(const std::vector<float>& output)
{
    std::vector<float> picture;
    const int frames = static_cast<int>(output.size() / 2);
    for (int start = 0, n = 0; start < frames; start += s_stretch, ++n) {
        const int end = std::min(frames, start + s_stretch);
        for (int c = 0; c < 2; ++c) {
            float low = output[2 * start + c];
            float high = low;
            for (int k = start; k < end; ++k) {
                low = std::min(low, output[2 * k + c]);
                high = std::max(high, output[2 * k + c]);
            }
            picture.push_back(low);
            picture.push_back(high);
            picture.push_back(output[2 * (start + (n * 97 + 13) % (end - start)) + c]);
            picture.push_back(output[2 * (start + (n * 211 + 300) % (end - start)) + c]);
        }
    }
    return picture;
}

Signature renderScenario(const Scenario& scenario, int level)
{
    Performance performance(level, scenario.blockSize, scenario.parts);
    scenario.play(performance);
    return {hashOf(performance.output()), waveformOf(performance.output())};
}

constexpr char s_base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes;
    for (float x : values) {
        std::uint32_t word;
        std::memcpy(&word, &x, sizeof word);
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
    }
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                    (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0u) |
                                    (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0u);
        const std::size_t chars = std::min<std::size_t>(4, bytes.size() - i + 1);
        for (std::size_t k = 0; k < chars; ++k)
            text += s_base64[(group >> (18 - 6 * k)) & 63];
    }
    return text;
}

std::vector<float> decode(const char* pText)
{
    std::vector<std::uint8_t> bytes;
    std::uint32_t group = 0;
    int bitsHeld = 0;
    for (const char* p = pText; *p != 0; ++p) {
        group = (group << 6) | static_cast<std::uint32_t>(std::strchr(s_base64, *p) - s_base64);
        bitsHeld += 6;
        if (bitsHeld >= 8) {
            bitsHeld -= 8;
            bytes.push_back(static_cast<std::uint8_t>(group >> bitsHeld));
        }
    }
    std::vector<float> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word |= std::uint32_t{bytes[4 * i + static_cast<std::size_t>(b)]} << (8 * b);
        std::memcpy(&values[i], &word, sizeof word);
    }
    return values;
}

const RecordedRender* recorded(const std::string& name, int level)
{
    for (const RecordedRender& r : s_recordedRenders)
        if (name == r.pName && r.level == level)
            return &r;
    return nullptr;
}

float peakOf(const std::vector<float>& values)
{
    float peak = 0.0f;
    for (float x : values)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

std::vector<int> runnableLevels()
{
    std::vector<int> levels;
    for (int level = 1; level <= 3; ++level)
        if (CpuFeatures::get(0).canRun(level))
            levels.push_back(level);
    return levels;
}

// Writes the data file: every render of every build this processor runs; with `bBitsOnly` the
// waveforms already recorded stay.
void record(const char* pPath, bool bBitsOnly)
{
    std::ostringstream out;
    out << "// Recorded by `./dev references` from the engine's renders; never edited by hand.\n"
           "constexpr std::uint64_t s_recordedReciprocal = 0x"
        << std::hex << reciprocalSignature() << std::dec
        << "ull;\n"
           "constexpr RecordedRender s_recordedRenders[] = {\n";
    for (const Scenario& scenario : scenarios())
        for (int level : runnableLevels()) {
            const Signature signature = renderScenario(scenario, level);
            const RecordedRender* pOld = recorded(scenario.name, level);
            const std::string waveform =
                bBitsOnly && pOld != nullptr ? std::string(pOld->pWaveform) : encode(signature.waveform);
            out << "    {\"" << scenario.name << "\", " << level << ", 0x" << std::hex << signature.bits
                << std::dec << "ull,\n     \"" << waveform << "\"},\n";
        }
    out << "};\n";
    std::ofstream file(pPath, std::ios::binary);
    file << out.str();
    ASSERT_TRUE(file.good()) << "cannot write " << pPath;
}

class ReferenceRenders : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "recorded from the native compiler's code, whose bits another compiler need not give";
#endif
        if (std::getenv("SOLVANE_RECORD_REFERENCES") != nullptr)
            GTEST_SKIP() << "recording";
        if (!CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }
};

// Every render of the suite, in this build: the same bits as recorded, or, where they differ, a
// waveform within the builds' agreement of the recorded one (the bits test then names the render).
TEST_P(ReferenceRenders, EveryRenderMatchesItsRecording)
{
    const int level = GetParam();
    const bool bSameReciprocal = reciprocalSignature() == s_recordedReciprocal;
    if (!bSameReciprocal)
        std::printf("This processor's approximate reciprocal differs from the recording processor's: the "
                    "renders are held to the tolerance, not to the recorded bits\n");
    for (const Scenario& scenario : scenarios()) {
        const RecordedRender* pRecorded = recorded(scenario.name, level);
        ASSERT_NE(pRecorded, nullptr) << scenario.name << " has no recording: run ./dev references";
        const Signature signature = renderScenario(scenario, level);
        const std::vector<float> reference = decode(pRecorded->pWaveform);
        ASSERT_EQ(signature.waveform.size(), reference.size()) << scenario.name;
        const float tolerance = s_rounding * peakOf(reference);
        float worst = 0.0f;
        std::size_t at = 0;
        for (std::size_t i = 0; i < reference.size(); ++i)
            if (!(std::fabs(signature.waveform[i] - reference[i]) <= worst)) {
                worst = std::fabs(signature.waveform[i] - reference[i]);
                at = i;
            }
        EXPECT_LE(worst, tolerance) << scenario.name << ": off by " << worst << " in stretch " << at / 8
                                    << " of a recorded peak " << peakOf(reference);
        if (!bSameReciprocal)
            continue;
        EXPECT_EQ(signature.bits, pRecorded->bits)
            << scenario.name << ": the bits changed (within the tolerance: " << (worst <= tolerance)
            << "); if the arithmetic changed on purpose, record the bits with ./dev references --bits";
    }
}

// The recorded builds agree with each other as the tolerance above says: the 8-lane builds within
// it everywhere; the 4-lane build, which also steps its envelopes, glides and modulators every 4
// frames, within the looser agreement of PartRenderBuilds, except where a pitch modulator and a
// pitch envelope run through the whole render (the imported six-operator voices), whose phases
// drift apart by its different steps.
TEST(ReferenceRenderBuilds, RecordedBuildsAgreeAsTheToleranceSays)
{
    for (const Scenario& scenario : scenarios()) {
        std::vector<float> recordings[3];
        for (int level = 1; level <= 3; ++level) {
            const RecordedRender* pRecorded = recorded(scenario.name, level);
            ASSERT_NE(pRecorded, nullptr) << scenario.name;
            recordings[level - 1] = decode(pRecorded->pWaveform);
            ASSERT_EQ(recordings[level - 1].size(), recordings[0].size()) << scenario.name;
        }
        const float peak = peakOf(recordings[2]);
        EXPECT_GT(peak, 1e-3f) << scenario.name << " is silent";
        float worst8 = 0.0f;
        float worst4 = 0.0f;
        for (std::size_t i = 0; i < recordings[2].size(); ++i) {
            worst8 = std::max(worst8, std::fabs(recordings[1][i] - recordings[2][i]));
            worst4 = std::max(worst4, std::fabs(recordings[0][i] - recordings[1][i]));
        }
        EXPECT_LE(worst8, s_rounding * peak) << scenario.name << ": " << worst8 / peak << " of the peak";
        if (!scenario.bPitchDrifts) {
            EXPECT_LE(worst4, s_fourLanes * peak) << scenario.name << ": " << worst4 / peak << " of the peak";
        }
    }
}

TEST(ReferenceRenderRecording, WritesTheDataFileWhenAsked)
{
    const char* pPath = std::getenv("SOLVANE_RECORD_REFERENCES");
    if (pPath == nullptr)
        GTEST_SKIP() << "set SOLVANE_RECORD_REFERENCES to record (./dev references)";
    record(pPath, std::getenv("SOLVANE_RECORD_BITS_ONLY") != nullptr);
}

std::string buildName(const testing::TestParamInfo<int>& build)
{
    return build.param == 1 ? "SSE" : build.param == 2 ? "AVX" : "AVX2";
}

INSTANTIATE_TEST_SUITE_P(Builds, ReferenceRenders, testing::Values(1, 2, 3), buildName);

}  // namespace
