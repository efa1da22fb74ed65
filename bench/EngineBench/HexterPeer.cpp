/*
 * Loads a DSSI synth from its shared object and plays one instance of it, block by block. The
 * constructor opens the instance twice: once to search its programs for the wanted voice, and
 * again to start with that voice selected. Notes are only queued until the next block is rendered,
 * which hands the queue to the plug-in and empties it; the peak is then read from the buffer that
 * the plug-in wrote. The implementation pointer is set only after every step has succeeded, so
 * callers must check that the peer is loaded before they restart, play or render. Without the DSSI
 * header the same interface is built as a peer that never loads.
 */
#include "HexterPeer.h"

#if defined(SOLVANE_HAVE_DSSI)

#include <dlfcn.h>
#include <dssi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A program name with its runs of blanks made one and its ends trimmed: hexter pads DX7 names to
// ten characters ("BRASS   1").
std::string squeezed(const char* pName)
{
    std::string out;
    // A blank is dropped while the result is empty or already ends in one, so "BRASS   1" becomes
    // "BRASS 1".
    for (const char* p = pName; *p != 0; ++p)
        if (*p != ' ' || (!out.empty() && out.back() != ' '))
            out += *p;
    // At most one blank can be left at the end here.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The value a LADSPA control port starts with when the host has no other: its default hint.
float defaultOf(const LADSPA_PortRangeHint& hint, int sampleRate)
{
    const LADSPA_PortRangeHintDescriptor d = hint.HintDescriptor;
    // Bounds marked as sample-rate relative are fractions of the rate: an upper bound of 0.5 means
    // 24000 at 48000 Hz.
    const float scale = LADSPA_IS_HINT_SAMPLE_RATE(d) ? static_cast<float>(sampleRate) : 1.0f;
    const float lo = hint.LowerBound * scale;
    const float hi = hint.UpperBound * scale;
    // Low, middle and high lie a quarter, half and three quarters of the way up: low of 0..100 is
    // 25, but low of a logarithmic 1..10000 is 10. The logarithmic form needs both bounds above 0;
    // otherwise the linear one is used.
    auto between = [&](float weightHigh) {
        if (LADSPA_IS_HINT_LOGARITHMIC(d) && lo > 0.0f && hi > 0.0f)
            return std::exp(std::log(lo) * (1.0f - weightHigh) + std::log(hi) * weightHigh);
        return lo * (1.0f - weightHigh) + hi * weightHigh;
    };
    // Stands when the port has no default hint: the lower bound if there is one, else 0.
    float value = LADSPA_IS_HINT_BOUNDED_BELOW(d) ? lo : 0.0f;
    if (LADSPA_IS_HINT_DEFAULT_MINIMUM(d))
        value = lo;
    else if (LADSPA_IS_HINT_DEFAULT_LOW(d))
        value = between(0.25f);
    else if (LADSPA_IS_HINT_DEFAULT_MIDDLE(d))
        value = between(0.5f);
    else if (LADSPA_IS_HINT_DEFAULT_HIGH(d))
        value = between(0.75f);
    else if (LADSPA_IS_HINT_DEFAULT_MAXIMUM(d))
        value = hi;
    else if (LADSPA_IS_HINT_DEFAULT_0(d))
        value = 0.0f;
    else if (LADSPA_IS_HINT_DEFAULT_1(d))
        value = 1.0f;
    else if (LADSPA_IS_HINT_DEFAULT_100(d))
        value = 100.0f;
    else if (LADSPA_IS_HINT_DEFAULT_440(d))
        value = 440.0f;
    // Rounding comes last because an interpolated default can fall between two integers.
    if (LADSPA_IS_HINT_INTEGER(d))
        value = std::round(value);
    return value;
}

}  // namespace

struct HexterPeer::Impl
{
    void* pLibrary = nullptr;
    // Points into the loaded library, so it is valid only until dlclose.
    const DSSI_Descriptor* pDssi = nullptr;
    LADSPA_Handle handle = nullptr;
    // The plug-in holds the addresses of these elements, so the vector must not be resized while
    // an instance is open.
    std::vector<float> ports;   // one value per port: the control ports read theirs
    std::vector<float> output;  // every audio output port writes here; the benchmark ignores it
    std::vector<snd_seq_event_t> events;
    unsigned long bank = 0;
    unsigned long program = 0;
    int sampleRate = 0;
    int polyphony = 0;

    // The instance goes first, because its clean-up code lives in the library.
    ~Impl()
    {
        closeInstance();
        if (pLibrary != nullptr)
            dlclose(pLibrary);
    }

    void closeInstance()
    {
        // The handle is null after a close or a failed opening, so closing again does nothing.
        if (handle == nullptr)
            return;
        const LADSPA_Descriptor& ladspa = *pDssi->LADSPA_Plugin;
        // LADSPA lets a plug-in leave out deactivate and activate, hence the null tests; cleanup
        // is mandatory.
        if (ladspa.deactivate != nullptr)
            ladspa.deactivate(handle);
        ladspa.cleanup(handle);
        handle = nullptr;
    }

    // Answers what went wrong, or an empty text.
    std::string openInstance()
    {
        const LADSPA_Descriptor& ladspa = *pDssi->LADSPA_Plugin;
        handle = ladspa.instantiate(&ladspa, static_cast<unsigned long>(sampleRate));
        if (handle == nullptr)
            return "hexter made no instance";
        ports.assign(ladspa.PortCount, 0.0f);
        // This is the room for one block, so no more than 8192 frames may be rendered at a time.
        output.assign(8192, 0.0f);
        for (unsigned long i = 0; i < ladspa.PortCount; ++i) {
            const LADSPA_PortDescriptor port = ladspa.PortDescriptors[i];
            if (LADSPA_IS_PORT_AUDIO(port)) {
                ladspa.connect_port(handle, i, output.data());
            } else {
                // Control outputs get a place to write to as well, but keep 0 as their starting
                // value.
                if (LADSPA_IS_PORT_INPUT(port))
                    ports[i] = defaultOf(ladspa.PortRangeHints[i], sampleRate);
                ladspa.connect_port(handle, i, &ports[i]);
            }
        }
        if (pDssi->configure != nullptr) {
            const std::string voices = std::to_string(polyphony);
            // A null answer means success. An error text belongs to the caller, who copies it into
            // the message before freeing it.
            if (char* pError = pDssi->configure(handle, "polyphony", voices.c_str())) {
                std::string problem = std::string("hexter refused polyphony ") + voices + ": " + pError;
                std::free(pError);
                return problem;
            }
        }
        if (ladspa.activate != nullptr)
            ladspa.activate(handle);
        pDssi->select_program(handle, bank, program);
        return {};
    }

    std::string findBrass()
    {
        if (pDssi->get_program == nullptr || pDssi->select_program == nullptr)
            return "hexter offers no programs";
        // The plug-in gives no count of its programs; a null descriptor marks the end of the list.
        for (unsigned long i = 0;; ++i) {
            const DSSI_Program_Descriptor* pProgram = pDssi->get_program(handle, i);
            if (pProgram == nullptr)
                return "hexter has no program \"BRASS 1\"";
            if (pProgram->Name != nullptr && squeezed(pProgram->Name) == "BRASS 1") {
                bank = pProgram->Bank;
                program = pProgram->Program;
                return {};
            }
        }
    }
};

HexterPeer::HexterPeer(const std::string& path, int sampleRate, int polyphony)
{
    // Held locally until all has succeeded: each early return destroys it, which closes the
    // instance and unloads the library.
    auto pImpl = std::make_unique<Impl>();
    pImpl->sampleRate = sampleRate;
    pImpl->polyphony = polyphony;
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not
    // during a measurement.
    pImpl->pLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (pImpl->pLibrary == nullptr) {
        const char* pError = dlerror();
        _problem = pError != nullptr ? pError : "cannot load " + path;
        return;
    }
    const auto descriptorOf =
        reinterpret_cast<DSSI_Descriptor_Function>(dlsym(pImpl->pLibrary, "dssi_descriptor"));
    pImpl->pDssi = descriptorOf != nullptr ? descriptorOf(0) : nullptr;
    if (pImpl->pDssi == nullptr || pImpl->pDssi->LADSPA_Plugin == nullptr ||
        pImpl->pDssi->run_synth == nullptr) {
        _problem = path + " has no DSSI synth descriptor";
        return;
    }
    // The programs are known once an instance exists; the voice is selected when it is remade.
    _problem = pImpl->openInstance();
    if (_problem.empty())
        _problem = pImpl->findBrass();
    if (_problem.empty()) {
        // Opening overwrites the handle, so the first instance must be closed before the second is
        // made.
        pImpl->closeInstance();
        _problem = pImpl->openInstance();
    }
    if (_problem.empty())
        _pImpl = std::move(pImpl);
}

// Defined where Impl is complete, which the unique_ptr needs to delete it.
HexterPeer::~HexterPeer() = default;

void HexterPeer::restart()
{
    // Only the instance is remade; the library, the voice's bank and program and the polyphony are
    // kept.
    _pImpl->closeInstance();
    _problem = _pImpl->openInstance();
    if (!_problem.empty())
        _pImpl.reset();
}

void HexterPeer::holdNotes(int firstKey, int count, int velocity)
{
    for (int k = 0; k < count; ++k) {
        snd_seq_event_t event{};
        event.type = SND_SEQ_EVENT_NOTEON;
        // Tick 0 is the first frame of the block.
        event.time.tick = 0;
        event.data.note.channel = 0;
        // The keys from firstKey to firstKey + count - 1 must stay within MIDI's 0..127.
        event.data.note.note = static_cast<unsigned char>(firstKey + k);
        event.data.note.velocity = static_cast<unsigned char>(velocity);
        _pImpl->events.push_back(event);
    }
}

void HexterPeer::renderBlock(int frames)
{
    _pImpl->pDssi->run_synth(_pImpl->handle, static_cast<unsigned long>(frames), _pImpl->events.data(),
                             static_cast<unsigned long>(_pImpl->events.size()));
    // Without this the same note-ons would be sent again with every block.
    _pImpl->events.clear();
}

float HexterPeer::getLastPeak(int frames) const
{
    float peak = 0.0f;
    // Must not exceed the frames last rendered, or older samples are counted too.
    for (int k = 0; k < frames; ++k)
        peak = std::max(peak, std::fabs(_pImpl->output[static_cast<std::size_t>(k)]));
    return peak;
}

#else

struct HexterPeer::Impl
{
};

// The pointer stays null, so the peer reports itself as not loaded.
HexterPeer::HexterPeer(const std::string& path, int sampleRate, int polyphony)
    : _problem("built without dssi.h (Debian package dssi-dev)")
{}

HexterPeer::~HexterPeer() = default;
void HexterPeer::restart() {}
void HexterPeer::holdNotes(int firstKey, int count, int velocity) {}
void HexterPeer::renderBlock(int frames) {}
float HexterPeer::getLastPeak(int frames) const
{
    return 0.0f;
}

#endif
