#pragma once

#include "synth/Engine.h"

#include <memory>
#include <string>
#include <string_view>

// One configuration of the benchmark's patch on a real `Synth::Engine`: all six operators sounding
// in the shape of algorithm "4-2", feedback on the top modulator, set by the parameters' host names
// as a user or a host would set them. Notes go in through the engine's MIDI queue and stay held.
class EngineRun
{
public:
    struct Setup
    {
        int level = 3;          // 1 SSE, 2 AVX, 3 AVX2 with FMA
        int parts = 1;          // every part plays every note (channel "All")
        int oversampling = 1;   // "Part Oversampling": 1, 2 or 4
        bool bEffects = false;  // the part effects: overdrive, chorus and delay
        bool bReverb = false;   // the engine reverb, with every part sending to it
    };

    static constexpr int s_sampleRate = 48000;
    static constexpr int s_blockSize = 256;
    static constexpr int s_voicesPerPart = 64;

    // Throws std::runtime_error naming a parameter or choice that the engine does not know.
    explicit EngineRun(const Setup& setup);

    // Note-ons of `count` keys from `firstKey` up, all in the next block.
    void holdNotes(int firstKey, int count, int velocity);
    void renderBlock();
    // The voices sounding in all parts together.
    int getActiveVoices() const;
    // The largest magnitude of the last block's output, both channels.
    float getLastPeak() const;

private:
    // A parameter of the synth ("FX Reverb On") or of every part ("Op6 Feedback"), found by the
    // name a host shows; `text` is a choice's text, or else a normalised value.
    void setByName(std::string_view name, std::string_view text);

    Setup _setup;
    std::unique_ptr<Synth::Engine> _pEngine;
};
