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
#include "common/Fnv1a.h"
#include "patch/sysex/SysExPatch.h"
#include "render/effects/ReverbState.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/params/SynthParams.h"

#include "../../patch/sysex/SysExTestData.h"
#ifdef SOLVANE_RECIPROCAL_SEAM
#include "ReciprocalSeam.h"
#endif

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
#include <limits>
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
        if ((status & 0xF0) == 0x90 && b != 0) {
            const int key = ((status & 0x0F) << 7) | a;
            _bRetriggers =
                _bRetriggers || std::find(_keysStruck.begin(), _keysStruck.end(), key) != _keysStruck.end();
            _keysStruck.push_back(key);
        }
        _engine.getMidiQueue().push({status, a, b, 0});
    }

    // Whether a key was struck again after its first note (held or ended).
    bool retriggers() const { return _bRetriggers; }

    // The parameters of that name, of every part.
    std::vector<ParameterBase*> parameters(const std::string& name) { return find(name, -1); }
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
    std::vector<int> _keysStruck;
    bool _bRetriggers = false;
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

// Where the estimates of the reciprocal and the reciprocal square root reach the sound of a scene,
// read from the performance once it has played.
struct EstimateReach
{
    bool bRetriggers = false;   // a key struck again: its envelope resumes from a curve position
    bool bShapedWaves = false;  // an operator plays a wave of family G, L or M (none in the suite)
    bool bOverdrive = false;    // the overdrive drives
    float reverbTime = -1.0f;   // "FX Reverb Time" of a reverb that is on, else -1
};

EstimateReach reachOf(Performance& p)
{
    EstimateReach reach;
    reach.bRetriggers = p.retriggers();
    for (int op = 1; op <= 6; ++op)
        for (ParameterBase* pWave : p.parameters("Op" + std::to_string(op) + " Wave")) {
            const char family = pWave->getChoiceText(pWave->getInt())[0];
            reach.bShapedWaves = reach.bShapedWaves || family == 'G' || family == 'L' || family == 'M';
        }
    reach.bOverdrive = p.parameters("FX OD Overdrive")[0]->getNormalised() > 0.0f;
    if (p.parameters("FX Reverb On")[0]->getInt() != 0)
        reach.reverbTime = p.parameters("FX Reverb Time")[0]->getNormalised();
    return reach;
}

// How far a render made with other estimates may lie from the recorded one, as a share of the
// recorded peak, beyond the builds' rounding. To first order in the estimates' errors:
//
// Two estimates within the stated bound (relative error at most 1.5 x 2^-12 each) differ by at
// most D = 3 x 2^-12 of the exact value. Where an estimate R enters, a relative change D of it
// gives:
//  - 2^y by the rational form, (1 + 2p R(q - p)) 2^n with 2p / (q - p) = 2^f - 1, f = y - n in
//    [-1/2, 1/2]: 2^y + (2^y - 2^n) D, a relative change of (1 - 2^-f) D, at most (sqrt 2 - 1) D;
//    and 2^y - 1 changes by at most sqrt 2 D of itself, since |2^y - 2^n| <= sqrt 2 |2^y - 1|.
//  - log2 of m 2^e by w = 2 (m - 1) R(m + 1) and a remainder through R(Q) (at most 0.04 for m in
//    [1, 2)): an absolute change of at most (log2(e) w + 0.04) D; for arguments of at least 1,
//    whose logarithm is at least log2(e) w, a relative change of at most D (the 0.04 included).
//  - the approximate square root R(rsqrt(v)): two estimates, a relative change of 2D.
// They reach the sound of this suite as follows (shares of a voice's, or an effect's, level):
//  - Every voice: its level's key scaling and its envelopes' rates come from 2^y: one factor on
//    the level, two on each rate (velocity, key). A rate off by r shifts an envelope in time,
//    which moves a linear segment by at most r of its span and an exponential one, L0 e^(-a t), by
//    r a t L, at most r L0 / e: together 3 (sqrt 2 - 1) D of the voice's level. The modulators'
//    levels change by the same shares and move the carriers' phases rather than their levels;
//    they are taken at the carriers' share, an estimate rather than a worst case: at the full
//    modulation index of 14 radians a modulator's worst case would pass a tenth of a decibel,
//    and the bound would no longer tell a deliberate change of level from the estimates.
//  - A key struck again: its attack resumes at the position P(x) = (2^(c x) - 1) / (2^c - 1) of its
//    level x (c >= 0, the exponent of a rising curve: the suite's attacks rise from the release
//    level), off by at most sqrt 2 D of itself. The level then runs x(P), which moves by
//    x'(P) P sqrt 2 D; x'(P) P is largest at P = 1, (1 - 2^-c) / (c ln 2), at most 1 (c -> 0):
//    sqrt 2 D of the attack's span, and no more later on the curve, where x' only falls.
//  - No scene plays the waves G, L and M, which use the estimates on every sample: M is no first-
//    order matter near full depth, where 1 - k (k = 0.1995 sqrt(d) + 0.8) is 5e-4 and the square
//    root's change of 2D moves k by 0.4D, more than half of it. A scene with them needs its own
//    derivation first.
//  - Overdrive: the normaliser R(a + e) (D), the curve's scale 1 / log2(k + 1) (D) and its
//    logarithm of an argument of at least 1 (D): 3D of the driven signal.
//  - Reverb: each channel's gain is base^(k/2), k its decay exponent, through 2^((k/2) log2 base),
//    base = a time stretch + b with stretch <= 2^c (a, b and c the reverb's s_decayTimeScale,
//    s_decayBaseFloor and s_toneStretch). After j round trips the tail, u = g^j of its start, is
//    off by j (k/2) ln 2 A, A the logarithm's absolute change: u ln(1/u) A / |log2 base|, at most
//    A / (e |log2 base|) of the tail's start.
// Each share is taken against the recorded peak of the whole render: the sum of the shares bounds
// the sum of the changes where the mix does not cancel its voices.
float estimateBound(const EstimateReach& reach)
{
    const double d = 3.0 / 4096.0;
    const double sqrt2 = std::sqrt(2.0);
    double gain = 3.0 * (sqrt2 - 1.0);
    if (reach.bRetriggers)
        gain += sqrt2;
    if (reach.bOverdrive)
        gain += 3.0;
    if (reach.reverbTime >= 0.0f) {
        using Reverb = Synth::ReverbKernelState;
        const double stretch = std::exp2(double{Reverb::s_toneStretch});
        // The smallest |log2 base| over the tone's stretch, and the largest w of its mantissa. A
        // reverb that never fades (base 1) has no bound.
        const double base = Reverb::s_decayTimeScale * reach.reverbTime * stretch + Reverb::s_decayBaseFloor;
        if (base >= 1.0)
            return std::numeric_limits<float>::infinity();
        const double m = base * std::exp2(-std::floor(std::log2(base)));
        const double change = std::log2(std::exp(1.0)) * 2.0 * (m - 1.0) / (m + 1.0) + 0.04;
        gain += change / (std::exp(1.0) * std::fabs(std::log2(base)));
    }
    return static_cast<float>(gain * d);
}

// What is kept of one render.
struct Signature
{
    std::uint64_t bits = 0;
    std::vector<float> waveform;
    EstimateReach reach;
};

std::uint64_t hashOf(const std::vector<float>& output);

#ifndef SOLVANE_RECIPROCAL_SEAM
// The render uses the processor's estimates of the reciprocal and the reciprocal square root,
// whose bits are the processor's own (an emulator, or another maker's processor, gives others):
// the recorded bits are compared only where both answer as on the processor they were recorded
// on. The square root's estimate is read over two octaves, since its table follows the exponent's
// parity.
std::uint64_t reciprocalSignature()
{
    std::vector<float> answers;
    for (int i = 0; i < 4096; i += 4) {
        alignas(16) float x[4];
        alignas(16) float y[4];
        for (int k = 0; k < 4; ++k) {
            x[k] = 1.0f + static_cast<float>(i + k) / 4096.0f;
            y[k] = 1.0f + 3.0f * static_cast<float>(i + k) / 4096.0f;
        }
        _mm_store_ps(x, _mm_rcp_ps(_mm_load_ps(x)));
        _mm_store_ps(y, _mm_rsqrt_ps(_mm_load_ps(y)));
        answers.insert(answers.end(), x, x + 4);
        answers.insert(answers.end(), y, y + 4);
    }
    return hashOf(answers);
}
#endif

std::uint64_t hashOf(const std::vector<float>& output)
{
    std::uint64_t hash = Fnv1a::s_offsetBasis;
    for (float x : output) {
        std::uint32_t word;
        std::memcpy(&word, &x, sizeof word);
        for (int b = 0; b < 4; ++b)
            hash = Fnv1a::step(hash, (word >> (8 * b)) & 0xFF);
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

// `before` runs before the scene plays (a deliberate change of its sound).
Signature renderScenario(const Scenario& scenario, int level,
                         const std::function<void(Performance&)>& before = nullptr)
{
    Performance performance(level, scenario.blockSize, scenario.parts);
    if (before)
        before(performance);
    scenario.play(performance);
    return {hashOf(performance.output()), waveformOf(performance.output()), reachOf(performance)};
}

constexpr char s_base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[maybe_unused]] std::string encode(const std::vector<float>& values)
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

// The largest difference of a waveform picture from the recorded one, and its place.
struct Deviation
{
    float worst = 0.0f;
    std::size_t at = 0;
};

Deviation deviationOf(const std::vector<float>& waveform, const std::vector<float>& reference)
{
    Deviation deviation;
    for (std::size_t i = 0; i < reference.size(); ++i)
        if (!(std::fabs(waveform[i] - reference[i]) <= deviation.worst))
            deviation = {std::fabs(waveform[i] - reference[i]), i};
    return deviation;
}

// How far a render may lie from its recording: the builds' rounding, and where the estimates are
// not the recording processor's, their bound through the scene.
float toleranceOf(const std::vector<float>& reference, const EstimateReach& reach, bool bSameEstimates)
{
    return (s_rounding + (bSameEstimates ? 0.0f : estimateBound(reach))) * peakOf(reference);
}

[[maybe_unused]] std::vector<int> runnableLevels()
{
    std::vector<int> levels;
    for (int level = 1; level <= 3; ++level)
        if (CpuFeatures::get(0).canRun(level))
            levels.push_back(level);
    return levels;
}

#ifndef SOLVANE_RECIPROCAL_SEAM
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
#endif

// A build of the renders, and in the program built with SOLVANE_RECIPROCAL_SEAM the estimates the
// kernels use in place of the processor's.
struct RenderBuild
{
    int level;
#ifdef SOLVANE_RECIPROCAL_SEAM
    ReciprocalSeam::Skew skew;
#endif
};

class ReferenceRenders : public testing::TestWithParam<RenderBuild>
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "recorded from the native compiler's code, whose bits another compiler need not give";
#endif
        if (std::getenv("SOLVANE_RECORD_REFERENCES") != nullptr)
            GTEST_SKIP() << "recording";
        if (!CpuFeatures::get(0).canRun(GetParam().level))
            GTEST_SKIP() << "this processor does not run level " << GetParam().level;
#ifdef SOLVANE_RECIPROCAL_SEAM
        ReciprocalSeam::setSkew(GetParam().skew);
#endif
    }
};

// Every render of the suite, in this build: the same bits as recorded where the processor's
// estimates are the recording processor's, and a waveform within the tolerance of the recorded one
// (the builds' rounding, and the estimates' bound where they differ).
TEST_P(ReferenceRenders, EveryRenderMatchesItsRecording)
{
    const int level = GetParam().level;
#ifdef SOLVANE_RECIPROCAL_SEAM
    const bool bSameEstimates = false;
#else
    const bool bSameEstimates = reciprocalSignature() == s_recordedReciprocal;
    if (!bSameEstimates)
        std::printf("This processor's estimates of the reciprocal differ from the recording processor's: "
                    "the renders are held to the estimates' bound, not to the recorded bits\n");
#endif
    for (const Scenario& scenario : scenarios()) {
        const RecordedRender* pRecorded = recorded(scenario.name, level);
        ASSERT_NE(pRecorded, nullptr) << scenario.name << " has no recording: run ./dev references";
        const Signature signature = renderScenario(scenario, level);
        const std::vector<float> reference = decode(pRecorded->pWaveform);
        ASSERT_EQ(signature.waveform.size(), reference.size()) << scenario.name;
        EXPECT_FALSE(signature.reach.bShapedWaves)
            << scenario.name
            << " plays a wave of family G, L or M, for which the estimates' bound has no term";
        const float tolerance = toleranceOf(reference, signature.reach, bSameEstimates);
        const Deviation deviation = deviationOf(signature.waveform, reference);
        EXPECT_LE(deviation.worst, tolerance)
            << scenario.name << ": off by " << deviation.worst << " in stretch " << deviation.at / 8
            << " of a recorded peak " << peakOf(reference);
        if (!bSameEstimates)
            continue;
        EXPECT_EQ(signature.bits, pRecorded->bits)
            << scenario.name << ": the bits changed (within the tolerance: " << (deviation.worst <= tolerance)
            << "); if the arithmetic changed on purpose, record the bits with ./dev references --bits";
    }
}

#ifndef SOLVANE_RECIPROCAL_SEAM
// The bound of other estimates still fails a deliberate change of the sound: every scene a tenth
// of a decibel quieter, and scenes of each kind (the default sound, an imported four-operator
// voice, notes struck again, effects and reverb, another algorithm) a cent higher.
TEST(ReferenceRenderBound, FailsADeliberateChangeOfTheSound)
{
    const int level = runnableLevels().back();
    const float tenthOfADecibel = std::pow(10.0f, -0.1f / 20.0f);
    for (const Scenario& scenario : scenarios()) {
        const RecordedRender* pRecorded = recorded(scenario.name, level);
        ASSERT_NE(pRecorded, nullptr) << scenario.name;
        const std::vector<float> reference = decode(pRecorded->pWaveform);
        std::vector<float> quieter = reference;
        for (float& x : quieter)
            x *= tenthOfADecibel;
        const EstimateReach reach = renderScenario(scenario, level).reach;
        EXPECT_GT(deviationOf(quieter, reference).worst, toleranceOf(reference, reach, false))
            << scenario.name;
    }
    // A pitch bend of 41 steps in a range of 2 semitones: 1.0 cent.
    const auto centHigher = [](Performance& p) { p.midi(0xE0, 41, 64); };
    for (const std::string name :
         {"notes3", "sysex4_4", "attack_64_edits", "os2_effects_reverb", "algorithm5"}) {
        for (const Scenario& scenario : scenarios())
            if (scenario.name == name) {
                const std::vector<float> reference = decode(recorded(name, level)->pWaveform);
                const Signature detuned = renderScenario(scenario, level, centHigher);
                EXPECT_GT(deviationOf(detuned.waveform, reference).worst,
                          toleranceOf(reference, detuned.reach, false))
                    << name;
            }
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

#endif

std::string buildName(const testing::TestParamInfo<RenderBuild>& build)
{
    std::string name = build.param.level == 1 ? "SSE" : build.param.level == 2 ? "AVX" : "AVX2";
#ifdef SOLVANE_RECIPROCAL_SEAM
    using ReciprocalSeam::Skew;
    name += build.param.skew == Skew::High  ? "_HighEstimates"
            : build.param.skew == Skew::Low ? "_LowEstimates"
                                            : "_MixedEstimates";
#endif
    return name;
}

#ifdef SOLVANE_RECIPROCAL_SEAM
using ReciprocalSeam::Skew;
INSTANTIATE_TEST_SUITE_P(Builds, ReferenceRenders,
                         testing::Values(RenderBuild{1, Skew::High}, RenderBuild{1, Skew::Low},
                                         RenderBuild{1, Skew::Mixed}, RenderBuild{2, Skew::High},
                                         RenderBuild{2, Skew::Low}, RenderBuild{2, Skew::Mixed},
                                         RenderBuild{3, Skew::High}, RenderBuild{3, Skew::Low},
                                         RenderBuild{3, Skew::Mixed}),
                         buildName);
#else
INSTANTIATE_TEST_SUITE_P(Builds, ReferenceRenders,
                         testing::Values(RenderBuild{1}, RenderBuild{2}, RenderBuild{3}), buildName);
#endif

}  // namespace
