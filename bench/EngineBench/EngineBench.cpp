// The whole engine against a peer, in one run on one pinned core: held notes of one patch rendered
// through `Synth::Engine` (note-ons through its MIDI queue, 48 kHz, blocks of 256) at each processor
// level, with oversampling, effects and reverb, and with four parts, beside the same notes rendered
// by hexter's "BRASS 1". Times are the CPU time of the rendering thread; the configurations that
// are compared (ours and hexter's at each note count, one note and many, each oversampling and
// effects set and the plain render) run their repeats interleaved, and a ratio is the median of
// the repeats' ratios, with the best repeat over the best repeat beside it; a cost per
// voice-sample is the best repeat. A benchmark, never a test: it reports, it does not judge.
//
// Instructions per voice-sample: run one configuration under callgrind, counting only the render,
//   valgrind --tool=callgrind --toggle-collect='EngineRun::renderBlock*' engine_bench
//     --sections held --levels 3 --notes 64 --repeats 1 --no-hexter
// and divide the collected instructions by the voice-samples: the blocks a configuration renders
// (printed) x 256 x the notes. --toggle-collect='HexterPeer::renderBlock*' counts the peer.
// The warm-up blocks are counted too: from the attack on, --warm 0.001 --seconds 0.5 collects the
// note-on's block and the 94 after it.
#include "EngineRun.h"
#include "HexterPeer.h"

#include "SIMD/CpuFeatures.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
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

// CPU time of the calling thread: what the render cost, whatever else the machine runs.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One configuration timed repeat by repeat, its repeats interleaved with those of the others it
// is compared with, so that a change in the machine's load reaches all of them alike.
struct Contender
{
    int voices = 0;
    std::function<void()> renderBlock;
    std::vector<double> seconds;  // one per repeat
    std::string warning;

    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double nsPerVoiceSample(double took, int blocks) const
    {
        return took * 1e9 / (static_cast<double>(blocks) * EngineRun::s_blockSize * voices);
    }
};

// Warms every contender, then times each repeat of each in turn.
void timeInterleaved(const Options& options, const std::vector<Contender*>& contenders)
{
    for (Contender* pContender : contenders)
        for (int b = blocksFor(options.warmSeconds); b > 0; --b)
            pContender->renderBlock();
    const int blocks = blocksFor(options.seconds);
    for (int r = 0; r < options.repeats; ++r)
        for (Contender* pContender : contenders) {
            const double start = threadSeconds();
            for (int b = 0; b < blocks; ++b)
                pContender->renderBlock();
            pContender->seconds.push_back(threadSeconds() - start);
        }
}

// The ratio of two contenders' costs per voice-sample: the median of the repeats' ratios, and
// the best of one over the best of the other.
struct Ratio
{
    double median = 0.0;
    double bestOverBest = 0.0;
};

Ratio ratioOf(const Contender& a, const Contender& b)
{
    std::vector<double> ratios;
    const double voices = static_cast<double>(b.voices) / a.voices;
    for (std::size_t r = 0; r < a.seconds.size(); ++r)
        ratios.push_back(a.seconds[r] / b.seconds[r] * voices);
    return {medianOf(ratios), a.best() / b.best() * voices};
}

double realTimeFactor(double took, int blocks)
{
    return static_cast<double>(blocks) * EngineRun::s_blockSize / EngineRun::s_sampleRate / took;
}

// Held notes of the benchmark's patch; the warning names the count of voices sounding when it is
// not the expected one (a voice cut short makes the figure meaningless), checked after the run.
struct EngineContender : Contender
{
    EngineContender(const EngineRun::Setup& setup, int notes) : run(setup), expected(notes * setup.parts)
    {
        run.holdNotes(s_firstKey, notes, s_velocity);
        voices = expected;
        renderBlock = [this] { run.renderBlock(); };
    }
    void check()
    {
        if (run.getActiveVoices() != expected)
            warning = " (" + std::to_string(run.getActiveVoices()) + " voices sounding at the end)";
        else if (run.getLastPeak() == 0.0f)
            warning = " (silent)";
    }
    EngineRun run;
    int expected;
};

struct HexterContender : Contender
{
    HexterContender(const Options& options, int notes)
        : peer(options.hexterPath, EngineRun::s_sampleRate, s_fullVoices)
    {
        voices = notes;
        if (peer.isLoaded())
            peer.holdNotes(s_firstKey, notes, s_velocity);
        renderBlock = [this] { peer.renderBlock(EngineRun::s_blockSize); };
    }
    void check()
    {
        if (peer.getLastPeak(EngineRun::s_blockSize) == 0.0f)
            warning = " (hexter silent)";
    }
    HexterPeer peer;
};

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

// Each level's note counts and hexter's, all repeats interleaved: per count the cost per
// voice-sample (best repeat) and the ratio to hexter; then one note's cost per voice-sample as a
// multiple of the most notes', ours and hexter's, each a median of paired repeats.
void heldNotes(const Options& options)
{
    bool bHexter = options.bHexter;
    std::printf("\nHeld notes, one part, oversampling 1, no effects%s\n",
                bHexter ? "; hexter plays \"BRASS 1\", its repeats interleaved with ours" : "");
    std::printf("%-5s %6s %12s %10s %12s %10s %10s\n", "level", "notes", "ns/voice-smp", "x realtime",
                "hexter ns", "x hexter", "best/best");
    for (int level : runnableLevels(options)) {
        std::vector<std::unique_ptr<EngineContender>> ours;
        std::vector<std::unique_ptr<HexterContender>> peers;
        std::vector<Contender*> all;
        for (int n : options.notes) {
            if (bHexter) {
                peers.push_back(std::make_unique<HexterContender>(options, n));
                if (!peers.back()->peer.isLoaded()) {
                    std::printf("hexter is not loaded, no peer figures: %s\n",
                                peers.back()->peer.getProblem().c_str());
                    bHexter = false;
                    peers.clear();
                    all.clear();
                    for (auto& pOurs : ours)
                        all.push_back(pOurs.get());
                } else
                    all.push_back(peers.back().get());
            }
            ours.push_back(std::make_unique<EngineContender>(EngineRun::Setup{level, 1, 1, false, false}, n));
            all.push_back(ours.back().get());
        }
        timeInterleaved(options, all);
        const int blocks = blocksFor(options.seconds);
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EngineContender& o = *ours[i];
            o.check();
            std::printf("%-5s %6d %12.2f %10.1f", levelName(level), o.voices,
                        o.nsPerVoiceSample(o.best(), blocks), realTimeFactor(o.best(), blocks));
            if (bHexter) {
                HexterContender& h = *peers[i];
                h.check();
                const Ratio ratio = ratioOf(o, h);
                std::printf(" %12.2f %10.2f %10.2f%s", h.nsPerVoiceSample(h.best(), blocks), ratio.median,
                            ratio.bestOverBest, h.warning.c_str());
            } else
                std::printf(" %12s %10s %10s", "-", "-", "-");
            std::printf("%s\n", o.warning.c_str());
        }
        if (ours.size() > 1 && ours.front()->voices < ours.back()->voices) {
            const Ratio own = ratioOf(*ours.front(), *ours.back());
            std::printf("%-5s %d note(s) per voice-sample = %.2fx (best/best %.2fx) of %d notes",
                        levelName(level), ours.front()->voices, own.median, own.bestOverBest,
                        ours.back()->voices);
            if (bHexter) {
                const Ratio peer = ratioOf(*peers.front(), *peers.back());
                std::printf("; hexter %.2fx (best/best %.2fx)", peer.median, peer.bestOverBest);
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    std::printf("msfa: not available on this machine (not fetched), so no figures beside it\n");
}

struct Extras
{
    const char* pName;
    bool bEffects;
    bool bReverb;
};
constexpr Extras s_extras[] = {
    {"dry", false, false}, {"effects", true, false}, {"reverb", false, true}, {"fx+reverb", true, true}};

// Oversampling 1, 2 and 4 with and without effects and reverb, with `parts` parts of 64 voices,
// every configuration of a level interleaved with the others; the cost is also given as a
// multiple of the dry render of one part at oversampling 1 (a median of paired repeats).
void oversampling(const Options& options, int parts)
{
    std::printf("\n%d part%s x %d held notes, oversampling and effects\n", parts, parts > 1 ? "s" : "",
                s_fullVoices);
    std::printf("%-5s %4s %-10s %12s %10s %10s %10s %10s\n", "level", "os", "extras", "ns/voice-smp",
                "x realtime", "median", "x os1 dry", "best/best");
    for (int level : runnableLevels(options)) {
        std::vector<std::unique_ptr<EngineContender>> runs;
        std::vector<std::string> names;
        std::vector<int> factors;
        // The reference: one part, dry, oversampling 1.
        runs.push_back(
            std::make_unique<EngineContender>(EngineRun::Setup{level, 1, 1, false, false}, s_fullVoices));
        for (int os : options.oversampling)
            for (const Extras& extras : s_extras) {
                if (parts > 1 && (extras.bEffects != extras.bReverb))
                    continue;
                runs.push_back(std::make_unique<EngineContender>(
                    EngineRun::Setup{level, parts, os, extras.bEffects, extras.bReverb}, s_fullVoices));
                names.push_back(extras.pName);
                factors.push_back(os);
            }
        std::vector<Contender*> all;
        for (auto& pRun : runs)
            all.push_back(pRun.get());
        timeInterleaved(options, all);
        const int blocks = blocksFor(options.seconds);
        for (std::size_t i = 1; i < runs.size(); ++i) {
            EngineContender& run = *runs[i];
            run.check();
            const Ratio ratio = ratioOf(run, *runs.front());
            std::printf("%-5s %4d %-10s %12.2f %10.2f %10.2f %10.2f %10.2f%s\n", levelName(level),
                        factors[i - 1], names[i - 1].c_str(), run.nsPerVoiceSample(run.best(), blocks),
                        realTimeFactor(run.best(), blocks), realTimeFactor(medianOf(run.seconds), blocks),
                        ratio.median, ratio.bestOverBest, run.warning.c_str());
        }
        std::fflush(stdout);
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
                 "and through hexter's \"BRASS 1\", pinned to one core, N repeats of S seconds of thread\n"
                 "CPU time, interleaved between the configurations compared.\n");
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
        std::printf("%d Hz, blocks of %d; algorithm \"4-2\", six operators, feedback on; %d interleaved "
                    "repeats of %d "
                    "blocks (thread CPU time) after %d blocks of warm-up (a configuration renders %d blocks "
                    "of every voice)\n",
                    EngineRun::s_sampleRate, EngineRun::s_blockSize, options.repeats,
                    blocksFor(options.seconds), blocksFor(options.warmSeconds),
                    blocksFor(options.warmSeconds) + options.repeats * blocksFor(options.seconds));

        if (wants(options, "held"))
            heldNotes(options);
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
