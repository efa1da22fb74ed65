// The whole engine against a peer, in one run on one pinned core: held notes of one patch rendered
// through `Synth::Engine` (note-ons through its MIDI queue, 48 kHz, blocks of 256) at each processor
// level, with oversampling, effects and reverb, and with four parts, beside the same notes rendered
// by hexter's "BRASS 1". Every figure is the best of several repeats. A benchmark, never a test:
// it reports, it does not judge.
//
// Instructions per voice-sample: run one configuration under callgrind, counting only the render,
//   valgrind --tool=callgrind --toggle-collect='EngineRun::renderBlock*' engine_bench
//     --sections held --levels 3 --notes 64 --repeats 1 --no-hexter
// and divide the collected instructions by the voice-samples: the blocks a configuration renders
// (printed) x 256 x the notes. --toggle-collect='HexterPeer::renderBlock*' counts the peer.
#include "EngineRun.h"
#include "HexterPeer.h"

#include "SIMD/CpuFeatures.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

struct Options
{
    int repeats = 5;
    double seconds = 0.5;       // rendered per repeat
    double warmSeconds = 0.25;  // rendered after the note-ons, before the first repeat
    int cpu = -1;               // -1: the core the program starts on
    std::vector<int> levels{1, 2, 3};
    std::vector<int> notes{1, 8, 9, 32, 64};
    std::vector<int> oversampling{1, 2, 4};
    std::vector<std::string> sections{"held", "oversampling", "parts"};
    std::string hexterPath = HexterPeer::s_defaultPath;
    bool bHexter = true;
};

constexpr int s_firstKey = 36;
constexpr int s_velocity = 100;
constexpr int s_fullVoices = 64;

const char* levelName(int level)
{
    return level == 1 ? "SSE" : level == 2 ? "AVX" : "AVX2";
}

int blocksFor(double seconds)
{
    return std::max(1, static_cast<int>(seconds * EngineRun::s_sampleRate / EngineRun::s_blockSize + 0.5));
}

// What one configuration cost: the best repeat.
struct Timing
{
    double seconds = 0.0;
    int blocks = 0;
    int voices = 0;

    double nsPerVoiceSample() const
    {
        return seconds * 1e9 / (static_cast<double>(blocks) * EngineRun::s_blockSize * voices);
    }
    double realTimeFactor() const
    {
        return static_cast<double>(blocks) * EngineRun::s_blockSize / EngineRun::s_sampleRate / seconds;
    }
};

Timing bestOf(const Options& options, int voices, const std::function<void()>& renderBlock)
{
    for (int b = blocksFor(options.warmSeconds); b > 0; --b)
        renderBlock();
    Timing timing{std::numeric_limits<double>::infinity(), blocksFor(options.seconds), voices};
    for (int r = 0; r < options.repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < timing.blocks; ++b)
            renderBlock();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        timing.seconds = std::min(timing.seconds, took.count());
    }
    return timing;
}

// Held notes of the benchmark's patch; notes the count of voices sounding when it is not the
// expected one (a voice cut short makes the figure meaningless).
Timing timeEngine(const Options& options, const EngineRun::Setup& setup, int notes, std::string& warning)
{
    EngineRun run(setup);
    run.holdNotes(s_firstKey, notes, s_velocity);
    const int expected = notes * setup.parts;
    Timing timing = bestOf(options, expected, [&] { run.renderBlock(); });
    if (run.getActiveVoices() != expected)
        warning = " (" + std::to_string(run.getActiveVoices()) + " voices sounding at the end)";
    else if (run.getLastPeak() == 0.0f)
        warning = " (silent)";
    return timing;
}

// The peer's figure for `notes` held notes; false when it could not play them.
bool timeHexter(const Options& options, HexterPeer& hexter, int notes, Timing& timing)
{
    hexter.restart();
    if (!hexter.isLoaded()) {
        std::printf("hexter failed, no peer figures: %s\n", hexter.getProblem().c_str());
        return false;
    }
    hexter.holdNotes(s_firstKey, notes, s_velocity);
    timing = bestOf(options, notes, [&] { hexter.renderBlock(EngineRun::s_blockSize); });
    if (hexter.getLastPeak(EngineRun::s_blockSize) == 0.0f)
        std::printf("hexter is silent with %d notes\n", notes);
    return true;
}

bool wants(const Options& options, const char* pSection)
{
    return std::find(options.sections.begin(), options.sections.end(), pSection) != options.sections.end();
}

std::vector<int> runnableLevels(const Options& options)
{
    std::vector<int> levels;
    for (int level : options.levels) {
        if (Synth::CpuFeatures::get(0).canRun(level))
            levels.push_back(level);
        else
            std::printf("level %s skipped: this processor does not run it\n", levelName(level));
    }
    return levels;
}

void heldNotes(const Options& options, HexterPeer* pHexter)
{
    std::printf("\nHeld notes, one part, oversampling 1, no effects%s\n",
                pHexter != nullptr ? "; hexter plays \"BRASS 1\"" : "");
    std::map<int, Timing> peer;
    for (int n : options.notes)
        if (pHexter != nullptr && !timeHexter(options, *pHexter, n, peer[n]))
            pHexter = nullptr;
    std::printf("%-5s %6s %12s %10s %12s %10s\n", "level", "notes", "ns/voice-smp", "x realtime", "hexter ns",
                "x hexter");
    for (int level : runnableLevels(options))
        for (int n : options.notes) {
            std::string warning;
            const Timing t = timeEngine(options, {level, 1, 1, false, false}, n, warning);
            std::printf("%-5s %6d %12.2f %10.1f", levelName(level), n, t.nsPerVoiceSample(),
                        t.realTimeFactor());
            if (pHexter != nullptr)
                std::printf(" %12.2f %10.2f", peer[n].nsPerVoiceSample(),
                            t.nsPerVoiceSample() / peer[n].nsPerVoiceSample());
            else
                std::printf(" %12s %10s", "-", "-");
            std::printf("%s\n", warning.c_str());
            std::fflush(stdout);
        }
    if (pHexter != nullptr) {
        std::printf("hexter alone:");
        for (int n : options.notes)
            std::printf("  %d notes %.1fx realtime", n, peer[n].realTimeFactor());
        std::printf("\n");
    }
}

struct Extras
{
    const char* pName;
    bool bEffects;
    bool bReverb;
};
constexpr Extras s_extras[] = {
    {"dry", false, false}, {"effects", true, false}, {"reverb", false, true}, {"fx+reverb", true, true}};

// Oversampling 1, 2 and 4 with and without effects and reverb, with `parts` parts of 64 voices;
// the cost is also given as a multiple of the dry render at oversampling 1.
void oversampling(const Options& options, int parts)
{
    std::printf("\n%d part%s x %d held notes, oversampling and effects\n", parts, parts > 1 ? "s" : "",
                s_fullVoices);
    std::printf("%-5s %4s %-10s %12s %10s %10s\n", "level", "os", "extras", "ns/voice-smp", "x realtime",
                "x os1 dry");
    for (int level : runnableLevels(options)) {
        double dry = 0.0;
        for (int os : options.oversampling)
            for (const Extras& extras : s_extras) {
                if (parts > 1 && (extras.bEffects != extras.bReverb))
                    continue;
                std::string warning;
                const Timing t = timeEngine(options, {level, parts, os, extras.bEffects, extras.bReverb},
                                            s_fullVoices, warning);
                if (os == 1 && !extras.bEffects && !extras.bReverb)
                    dry = t.nsPerVoiceSample();
                // Without oversampling 1 in the run there is nothing to compare with.
                std::printf("%-5s %4d %-10s %12.2f %10.2f %10.2f%s\n", levelName(level), os, extras.pName,
                            t.nsPerVoiceSample(), t.realTimeFactor(),
                            dry > 0.0 ? t.nsPerVoiceSample() / dry : 0.0, warning.c_str());
                std::fflush(stdout);
            }
    }
}

bool parseInts(const char* pText, std::vector<int>& out)
{
    out.clear();
    for (const char* p = pText; *p != 0;) {
        int value = 0;
        const auto [pEnd, error] = std::from_chars(p, p + std::strlen(p), value);
        if (error != std::errc{} || value <= 0)
            return false;
        out.push_back(value);
        p = *pEnd == ',' ? pEnd + 1 : pEnd;
        if (*pEnd != ',' && *pEnd != 0)
            return false;
    }
    return !out.empty();
}

bool parseNumber(const char* pText, double& out)
{
    const char* pLast = pText + std::strlen(pText);
    const auto [pEnd, error] = std::from_chars(pText, pLast, out);
    return error == std::errc{} && pEnd == pLast && out > 0.0;
}

void usage(FILE* pStream)
{
    std::fprintf(pStream,
                 "usage: engine_bench [--repeats N] [--seconds S] [--warm S] [--cpu K] [--levels 1,2,3]\n"
                 "                    [--notes 1,8,9,32,64] [--sections held,oversampling,parts]\n"
                 "                    [--oversampling 1,2,4] [--hexter PATH | --no-hexter]\n"
                 "Renders held notes through the engine at each processor level (1 SSE, 2 AVX, 3 AVX2)\n"
                 "and through hexter's \"BRASS 1\", pinned to one core, best of N repeats of S seconds.\n");
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* pValue = i + 1 < argc ? argv[i + 1] : nullptr;
        double number = 0.0;
        std::vector<int> list;
        if (arg == "--no-hexter") {
            options.bHexter = false;
            continue;
        }
        if (pValue == nullptr)
            return false;
        ++i;
        if (arg == "--repeats" && parseNumber(pValue, number))
            options.repeats = static_cast<int>(number);
        else if (arg == "--seconds" && parseNumber(pValue, number))
            options.seconds = number;
        else if (arg == "--warm" && parseNumber(pValue, number))
            options.warmSeconds = number;
        else if (arg == "--cpu" && (std::strcmp(pValue, "0") == 0 || parseNumber(pValue, number)))
            options.cpu = static_cast<int>(number);
        else if (arg == "--levels" && parseInts(pValue, list) &&
                 std::all_of(list.begin(), list.end(), [](int level) { return level <= 3; }))
            options.levels = list;
        else if (arg == "--notes" && parseInts(pValue, list) &&
                 std::all_of(list.begin(), list.end(), [](int n) { return n <= s_fullVoices; }))
            options.notes = list;
        else if (arg == "--oversampling" && parseInts(pValue, list) &&
                 std::all_of(list.begin(), list.end(), [](int os) { return os == 1 || os == 2 || os == 4; }))
            options.oversampling = list;
        else if (arg == "--sections") {
            options.sections.clear();
            for (const char* p = pValue; *p != 0;) {
                const char* pComma = std::strchr(p, ',');
                options.sections.emplace_back(p, pComma != nullptr ? pComma : p + std::strlen(p));
                p = pComma != nullptr ? pComma + 1 : p + std::strlen(p);
                if (options.sections.back() != "held" && options.sections.back() != "oversampling" &&
                    options.sections.back() != "parts")
                    return false;
            }
        } else if (arg == "--hexter")
            options.hexterPath = pValue;
        else
            return false;
    }
    return options.repeats >= 1;
}

// One core for the whole run, so that neither the engine nor the peer moves between caches.
int pinToOneCore(int cpu)
{
    if (cpu < 0)
        cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
    if (!parse(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    try {
        const int cpu = pinToOneCore(options.cpu);
        std::printf("engine_bench: processor %s; ", Synth::CpuFeatures::get(0).describeLevel().c_str());
        if (cpu >= 0)
            std::printf("pinned to core %d\n", cpu);
        else
            std::printf("NOT pinned (core %d refused)\n", options.cpu);
        std::printf(
            "%d Hz, blocks of %d; algorithm \"4-2\", six operators, feedback on; best of %d repeats of %d "
            "blocks after %d blocks of warm-up (a configuration renders %d blocks of every voice)\n",
            EngineRun::s_sampleRate, EngineRun::s_blockSize, options.repeats, blocksFor(options.seconds),
            blocksFor(options.warmSeconds),
            blocksFor(options.warmSeconds) + options.repeats * blocksFor(options.seconds));

        std::unique_ptr<HexterPeer> pHexter;
        if (options.bHexter && wants(options, "held")) {
            pHexter = std::make_unique<HexterPeer>(options.hexterPath, EngineRun::s_sampleRate, s_fullVoices);
            if (!pHexter->isLoaded()) {
                std::printf("hexter is not loaded, no peer figures: %s\n", pHexter->getProblem().c_str());
                pHexter.reset();
            }
        }
        if (wants(options, "held"))
            heldNotes(options, pHexter.get());
        if (wants(options, "oversampling"))
            oversampling(options, 1);
        if (wants(options, "parts"))
            oversampling(options, 4);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
