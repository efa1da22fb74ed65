// What a host's audio thread hands the plug-in, in any order: MIDI and SysEx events at any frame
// (inside, before and past the block), parameter changes of any index and value (out of range and
// NaN included), program changes, sample-rate and block-size changes with and without a suspend
// around them, and blocks of any length up to twice the declared size. Nothing may crash and every
// output sample stays finite.
#include "FuzzPlugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Fuzz::ByteReader;

struct Setup
{
    std::vector<std::uint8_t> initialChunk;
};

const Setup& setup()
{
    static const Setup s_setup = [] {
        const Fuzz::FuzzPlugin& plugin = Fuzz::FuzzPlugin::instance();
        Setup s;
        s.initialChunk = plugin.getChunk();
        return s;
    }();
    return s_setup;
}

float valueFrom(ByteReader& in)
{
    static constexpr std::array<float, 8> s_special = {0.0f,
                                                       1.0f,
                                                       0.5f,
                                                       -1.0f,
                                                       2.0f,
                                                       std::numeric_limits<float>::quiet_NaN(),
                                                       std::numeric_limits<float>::infinity(),
                                                       1e-30f};
    const std::uint8_t kind = in.u8();
    if (kind < 64)
        return s_special[kind % s_special.size()];
    return static_cast<float>(in.u16()) / 65535.0f;
}

float rateFrom(ByteReader& in)
{
    static constexpr std::array<float, 8> s_rates = {22050.0f, 44100.0f,  48000.0f, 88200.0f,
                                                     96000.0f, 192000.0f, 8000.0f,  1.0f};
    const std::uint8_t kind = in.u8();
    if (kind < 240)
        return s_rates[kind % s_rates.size()];
    // Now and then any rate, past the ones the engine serves too (refused with silence); rarely,
    // since a high served rate allocates delay lines of seconds and slows the whole run.
    return static_cast<float>(in.u32() % 2000000);
}

class Stream
{
public:
    explicit Stream(const Fuzz::FuzzPlugin& plugin) : _plugin(plugin) {}

    void run(ByteReader& in)
    {
        while (!in.atEnd()) {
            switch (in.u8() % 8) {
            case 0:
            case 1:
                sendEvents(in);
                break;
            case 2:
            case 3:
                process(static_cast<VstInt32>(in.u16() % (2 * std::max(_blockSize, 1) + 1)));
                break;
            case 4:
                setParameter(in);
                break;
            case 5:
                reconfigure(in);
                break;
            case 6:
                _plugin.dispatch(effSetProgram, 0, in.u8());
                break;
            case 7:
                _plugin.dispatch(effMainsChanged, 0, 0);
                _plugin.dispatch(effMainsChanged, 0, 1);
                break;
            }
        }
        process(std::min<VstInt32>(_blockSize, 512));
    }

    bool rateChanged() const { return _bRateChanged; }
    bool blockChanged() const { return _bBlockChanged; }

private:
    void sendEvents(ByteReader& in)
    {
        const int count = in.u8() % 24;
        std::vector<VstMidiEvent> midi(static_cast<std::size_t>(count));
        std::vector<VstMidiSysexEvent> sysex(static_cast<std::size_t>(count));
        std::vector<std::array<char, 8>> sysexBytes(static_cast<std::size_t>(count));
        std::vector<VstEvent*> pointers;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t kind = in.u8();
            // Mostly within the next block; now and then before it or far past it.
            VstInt32 frame = static_cast<VstInt32>(in.u16() % (std::max(_blockSize, 1) + 8));
            if (kind & 0x40)
                frame = static_cast<VstInt32>(in.u32());
            if (kind & 0x80) {
                VstMidiSysexEvent& e = sysex[static_cast<std::size_t>(i)];
                e.type = kVstSysExType;
                e.byteSize = sizeof e;
                e.deltaFrames = frame;
                e.dumpBytes = static_cast<VstInt32>(in.u8() % 9);
                for (char& c : sysexBytes[static_cast<std::size_t>(i)])
                    c = static_cast<char>(in.u8());
                e.sysexDump = sysexBytes[static_cast<std::size_t>(i)].data();
                pointers.push_back(reinterpret_cast<VstEvent*>(&e));
            } else {
                VstMidiEvent& e = midi[static_cast<std::size_t>(i)];
                e.type = kVstMidiType;
                e.byteSize = sizeof e;
                e.deltaFrames = frame;
                e.midiData[0] = static_cast<char>(in.u8() | 0x80);
                e.midiData[1] = static_cast<char>(in.u8() & ((kind & 1) ? 0xFF : 0x7F));
                e.midiData[2] = static_cast<char>(in.u8() & ((kind & 2) ? 0xFF : 0x7F));
                pointers.push_back(reinterpret_cast<VstEvent*>(&e));
            }
        }
        // VstEvents ends in a two-pointer array; the list of any length follows it in one block.
        std::vector<std::uint8_t> storage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
        auto* pEvents = reinterpret_cast<VstEvents*>(storage.data());
        pEvents->numEvents = count;
        if (!pointers.empty())
            std::memcpy(pEvents->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
        _plugin.dispatch(effProcessEvents, 0, 0, pEvents);
    }

    void process(VstInt32 frames)
    {
        // A budget per input keeps the run at many inputs a second.
        frames = std::min(frames, _framesLeft);
        _framesLeft -= frames;
        _left.assign(static_cast<std::size_t>(frames) + 1, 0.0f);
        _right.assign(static_cast<std::size_t>(frames) + 1, 0.0f);
        float* outputs[2] = {_left.data(), _right.data()};
        _plugin.effect()->processReplacing(_plugin.effect(), nullptr, outputs, frames);
        for (VstInt32 i = 0; i < frames; ++i)
            if (!std::isfinite(_left[static_cast<std::size_t>(i)]) ||
                !std::isfinite(_right[static_cast<std::size_t>(i)]))
                Fuzz::fail("a sample that is not finite at frame " + std::to_string(i));
        if (_left.back() != 0.0f || _right.back() != 0.0f)
            Fuzz::fail("the plug-in wrote past the block's end");
    }

    void setParameter(ByteReader& in)
    {
        const VstInt32 count = _plugin.effect()->numParams;
        const VstInt32 index = static_cast<VstInt32>(in.u16() % static_cast<std::uint32_t>(count + 8)) - 4;
        const float value = valueFrom(in);
        _plugin.effect()->setParameter(_plugin.effect(), index, value);
        const float back = _plugin.effect()->getParameter(_plugin.effect(), index);
        if (!std::isfinite(back) || back < 0.0f || back > 1.0f)
            Fuzz::fail("parameter " + std::to_string(index) + " reads back as " + std::to_string(back));
        // Whether the text is terminated is the validator's check; here only the call itself.
        char text[256] = {};
        _plugin.dispatch(effGetParamDisplay, index, 0, text);
    }

    void reconfigure(ByteReader& in)
    {
        const std::uint8_t kind = in.u8();
        // A new rate rebuilds the oversampling filters and the delay lines of every part (megabytes,
        // and the next input sets the start rate again): one per input keeps the run quick.
        if (++_reconfigurations > 1)
            return;
        const bool bSuspend = (kind & 1) == 0;
        if (bSuspend)
            _plugin.dispatch(effMainsChanged, 0, 0);
        if (kind & 2) {
            _bRateChanged = true;
            _plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rateFrom(in));
        }
        if (kind & 4) {
            _bBlockChanged = true;
            _blockSize = static_cast<VstInt32>(in.u16() % 4097);
            _plugin.dispatch(effSetBlockSize, 0, _blockSize);
        }
        if (bSuspend)
            _plugin.dispatch(effMainsChanged, 0, 1);
    }

    const Fuzz::FuzzPlugin& _plugin;
    VstInt32 _blockSize = 512;
    VstInt32 _framesLeft = 8192;
    int _reconfigurations = 0;
    bool _bRateChanged = false;
    bool _bBlockChanged = false;
    std::vector<float> _left, _right;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    const Fuzz::FuzzPlugin& plugin = Fuzz::FuzzPlugin::instance();
    const Setup& s = setup();
    // Every input starts from the same state, so a finding repeats from its input alone. Only
    // what the previous input changed is set again: a full reset costs more than most inputs.
    static bool s_bRateChanged = true;
    static bool s_bBlockChanged = true;
    plugin.dispatch(effMainsChanged, 0, 0);
    if (s_bRateChanged)
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    if (s_bBlockChanged)
        plugin.dispatch(effSetBlockSize, 0, 512);
    if (plugin.getChunk() != s.initialChunk)
        plugin.setChunk(s.initialChunk.data(), s.initialChunk.size());
    plugin.dispatch(effMainsChanged, 0, 1);
    ByteReader in(pData, size);
    Stream stream(plugin);
    stream.run(in);
    s_bRateChanged = stream.rateChanged();
    s_bBlockChanged = stream.blockChanged();
    plugin.forgetHostPatches();
    return 0;
}
