#pragma once

#include <memory>
#include <string>

// hexter, a fixed-point six-operator FM synthesizer that Debian packages as a DSSI plug-in, as the
// benchmark's peer: loaded at run time from its shared object, one instance playing the DX7 voice
// "BRASS 1" at the benchmark's rate with every control port at its default. It is a yardstick for
// the benchmark only; nothing of it goes into the product.
class HexterPeer
{
public:
    static constexpr const char* s_defaultPath = "/usr/lib/dssi/hexter.so";

    // Loads the plug-in and makes an instance; on failure `isLoaded` is false and `getProblem`
    // says why.
    HexterPeer(const std::string& path, int sampleRate, int polyphony);
    ~HexterPeer();
    HexterPeer(const HexterPeer&) = delete;
    HexterPeer& operator=(const HexterPeer&) = delete;

    bool isLoaded() const { return _pImpl != nullptr; }
    const std::string& getProblem() const { return _problem; }

    // Starts over: every note off (a fresh instance), the voice selected again. On failure the
    // peer is no longer loaded.
    void restart();
    // Note-ons of `count` keys from `firstKey` up, all at the start of the next block.
    void holdNotes(int firstKey, int count, int velocity);
    void renderBlock(int frames);
    // The largest magnitude of the last block's output.
    float getLastPeak(int frames) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _pImpl;
    std::string _problem;
};
