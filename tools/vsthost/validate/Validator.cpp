/*
 * Loads a plug-in module and puts it through a fixed series of checks, printing one line for each
 * and returning how many failed. Validator::run keeps the order and hands each body to check,
 * which turns its problem text or exception into a result. Most bodies make their own Instance,
 * which opens and resumes the plug-in, feeds it notes through render and gathers SignalStats. The
 * counters and the name of the current check live in the global s_run, because the signal handler
 * needs them when the plug-in ends the process. Random values come from the seed in the options.
 */
#include "vsthost/validate/Validator.h"

#include "vsthost/files/HostFiles.h"
#include "vsthost/session/BlockSizer.h"
#include "vsthost/session/HostSession.h"
#include "vsthost/session/PluginLog.h"
#include "vsthost/session/SignalStats.h"
#include "vsthost/validate/EditorChecks.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace VstHost {

namespace {

// What the crash handler needs to close the report of a run the plug-in ends.
struct RunState
{
    // Null outside a run, which keeps the handler from writing.
    std::ostream* pOut = nullptr;
    // Null between checks. While set, it points into Validator::_checkName, which must not change
    // until the check is over.
    const char* pCheck = nullptr;
    int passed = 0;
    int failed = 0;
    int notMade = 0;
};
// Global because a signal handler is given nothing but the signal number.
RunState s_run;

// What a check that could not be made throws, saying why: reported as not made, never as passed.
struct CheckNotMade
{
    // Not derived from std::exception, so check can tell it from a failure of the host.
    std::string why;
};

// The closing line: how many checks passed and failed, and how many could not be made.
std::string summary(int passed, int failed, int notMade)
{
    // The third part appears only when needed: "40 passed, 1 failed", or "40 passed, 1 failed, 1
    // not made".
    std::string text = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (notMade > 0)
        text += ", " + std::to_string(notMade) + " not made";
    return text;
}

// Writes the FAIL line and the closing summary that run can no longer reach. It has C linkage, as
// std::signal expects of a handler.
extern "C" void onFatalSignal(int signal)
{
    if (s_run.pOut != nullptr && s_run.pCheck != nullptr) {
        *s_run.pOut << "FAIL " << s_run.pCheck << ": the plug-in ended the process (signal " << signal
                    << ")\n"
                    << summary(s_run.passed, s_run.failed + 1, s_run.notMade) << "\n"
                    << std::flush;
    }
    // Ends at once, without destructors or exit handlers, which could run into the plug-in that
    // has just failed. The report is flushed above because nothing would flush it afterwards.
    std::_Exit(3);
}

// Six significant digits without trailing zeros, so 48000.0 reads "48000" and 0.00001 reads
// "1e-05". The decimal point follows the C locale in force.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One MIDI message at an absolute frame. An early one reaches the plug-in a block ahead, stamped
// past the end of the block it arrives with, as some hosts send them.
struct Note
{
    // Counted from the start of the render, not of a block.
    std::int64_t frame;
    std::uint8_t bytes[3];
    bool bEarly = false;
};

struct Render
{
    SignalStats left;
    SignalStats right;
    // Left and right alternate, so 24000 frames take 48000 values.
    std::vector<float> audio;  // interleaved, when kept
    // Stays 0 when the render was asked for no tail.
    float tailPeak = 0.0f;     // over the last tailFrames frames

    // Empty when both channels are free of NaN, infinite and denormal samples; a single one in
    // either channel is a problem. Most checks test this before they judge the level, since the
    // peak leaves NaN and infinity out.
    std::string healthProblem() const
    {
        const std::uint64_t nans = left.getNaNs() + right.getNaNs();
        const std::uint64_t infs = left.getInfs() + right.getInfs();
        const std::uint64_t denormals = left.getDenormals() + right.getDenormals();
        if (nans + infs + denormals == 0)
            return {};
        return std::to_string(nans) + " NaN, " + std::to_string(infs) + " infinite and " +
               std::to_string(denormals) + " denormal samples";
    }
};

// A plug-in instance of an already loaded module, opened, given a rate and a block size and
// resumed; closed when it goes.
class Instance
{
public:
    // Rate and block size are set before effMainsChanged resumes the plug-in, and processing
    // starts last; reconfigure and the destructor undo this in reverse. An exception here leaves
    // the destructor unrun, and check reports it as a failure.
    Instance(const PluginModule& module, double rate, std::int32_t maxBlock) : _maxBlock(maxBlock)
    {
        _session.create(module.getEntry());
        _session.configure(rate, maxBlock);
        _session.dispatch(effMainsChanged, 0, 1);
        _session.dispatch(effStartProcess);
    }
    ~Instance()
    {
        // Stops and suspends while _session still exists: as a member it is destroyed only after
        // this body has run. The module must outlive the instance, since these calls run the
        // plug-in's code.
        if (_session.getEffect() != nullptr) {
            _session.dispatch(effStopProcess);
            _session.dispatch(effMainsChanged, 0, 0);
        }
    }

    HostSession& session() { return _session; }
    AEffect& effect() { return *_session.getEffect(); }

    // Sample rate and largest block changed as a host does: suspended around the change.
    void reconfigure(double rate, std::int32_t maxBlock)
    {
        // The new settings must go between the suspend and the resume. Parameters and program are
        // not touched here, so the rate sweep can set oversampling once and then change the block
        // size under it.
        _session.dispatch(effStopProcess);
        _session.dispatch(effMainsChanged, 0, 0);
        _session.configure(rate, maxBlock);
        _maxBlock = maxBlock;
        _session.dispatch(effMainsChanged, 0, 1);
        _session.dispatch(effStartProcess);
    }

    // Renders `frames` frames in blocks from `sizer` with `notes` (sorted by frame).
    Render render(std::int64_t frames, BlockSizer sizer, const std::vector<Note>& notes,
                  bool bKeepAudio = false, std::int64_t tailFrames = 0)
    {
        Render result;
        // The buffers are made once for the largest block the sizer can ask for, and at least one
        // frame long.
        const std::int32_t largest = std::max(sizer.getMaximum(), 1);
        std::vector<float> left(static_cast<std::size_t>(largest)), right(left);
        float* outputs[2] = {left.data(), right.data()};
        // Notes before this index have all been sent; those from it on may be a mix, as an early
        // note can overtake a normal one.
        std::size_t next = 0;
        std::vector<bool> sent(notes.size(), false);
        for (std::int64_t position = 0; position < frames;) {
            // The last block is cut short so that the render ends on exactly the frames asked for.
            const std::int32_t n =
                static_cast<std::int32_t>(std::min<std::int64_t>(sizer.next(), frames - position));
            std::vector<VstMidiEvent> events;
            // Looks two blocks ahead for early notes and relies on the sort to stop at the first
            // note beyond. With position 0 and 256 frames, an early note at frame 300 goes out now
            // with deltaFrames 300, past the block's end; a normal one waits for the next block
            // and gets 44.
            for (std::size_t i = next; i < notes.size() && notes[i].frame < position + 2 * n; ++i) {
                const Note& note = notes[i];
                // The flag keeps an early note from being sent again when the block that holds its
                // frame comes round.
                if (sent[i] || (note.frame >= position + n && !note.bEarly))
                    continue;
                VstMidiEvent e{};
                e.type = kVstMidiType;
                e.byteSize = sizeof e;
                e.deltaFrames = static_cast<VstInt32>(std::max<std::int64_t>(0, note.frame - position));
                std::memcpy(e.midiData, note.bytes, 3);
                events.push_back(e);
                sent[i] = true;
            }
            // Moves only over an unbroken run of sent notes, so a normal note that was overtaken
            // is not lost.
            while (next < notes.size() && sent[next])
                ++next;
            // Events go in before the block they belong to is processed, and their structures stay
            // alive until that block is done. A block without notes makes no event call.
            if (!events.empty())
                sendEvents(events);
            // Cleared for each block, so a plug-in that writes nothing or adds to its outputs
            // cannot pass off the last block's sound as new.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            _session.processBlock(nullptr, outputs, n);
            result.left.add(left.data(), n);
            result.right.add(right.data(), n);
            for (std::int32_t i = 0; i < n; ++i) {
                // With 480000 frames and a tail of 24000, the samples from frame 456000 on count.
                // A tail of 0 takes in none.
                if (position + i >= frames - tailFrames)
                    result.tailPeak = std::max({result.tailPeak, std::fabs(left[i]), std::fabs(right[i])});
                if (bKeepAudio) {
                    result.audio.push_back(left[i]);
                    result.audio.push_back(right[i]);
                }
            }
            position += n;
        }
        return result;
    }

    void sendEvents(std::vector<VstMidiEvent>& events)
    {
        // VstEvents ends in an array of two pointers; a longer list continues past it.
        std::vector<VstEvent*> pointers;
        // The pointers refer to elements of `events`, so the list must not grow until the dispatch
        // has returned.
        for (VstMidiEvent& e : events)
            pointers.push_back(reinterpret_cast<VstEvent*>(&e));
        // The bytes start as zeros, which leaves every field not set here at 0. The size counts
        // the pointers on top of the whole struct, a little more than needed.
        std::vector<std::uint8_t> storage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
        auto* pEvents = reinterpret_cast<VstEvents*>(storage.data());
        pEvents->numEvents = static_cast<VstInt32>(pointers.size());
        std::memcpy(pEvents->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
        _session.dispatch(effProcessEvents, 0, 0, pEvents);
    }

    // A text the plug-in writes into a buffer filled with '#': empty when it leaves the buffer
    // without a terminator.
    std::optional<std::string> text(VstInt32 opcode, VstInt32 index, VstIntPtr value = 0)
    {
        // The array is far longer than the short texts asked for, so a text that runs past its
        // usual length can still be seen with its terminator.
        char buffer[512];
        std::memset(buffer, '#', sizeof buffer);
        _session.dispatch(opcode, index, value, buffer);
        if (std::memchr(buffer, 0, sizeof buffer) == nullptr)
            return std::nullopt;
        // Built up to the first zero byte, which the search above has shown to exist. An empty
        // string is therefore a valid answer, distinct from no value at all.
        return std::string(buffer);
    }

private:
    HostSession _session;
    std::int32_t _maxBlock;
};

// A note-on for each key at the start and a note-off at the end. At 48000 Hz, a start of 0 and a
// length of 0.005 s give frames 0 and 240, so both fall within one block of 512.
std::vector<Note> chord(double rate, double startSeconds, double lengthSeconds,
                        std::initializer_list<int> keys)
{
    std::vector<Note> notes;
    const auto start = static_cast<std::int64_t>(startSeconds * rate);
    const auto end = static_cast<std::int64_t>((startSeconds + lengthSeconds) * rate);
    for (int key : keys) {
        notes.push_back({start, {0x90, static_cast<std::uint8_t>(key), 100}});
        notes.push_back({end, {0x80, static_cast<std::uint8_t>(key), 0}});
    }
    // render needs the notes sorted by frame. The stable sort keeps a note-on ahead of its own
    // note-off when a very short length puts both on the same frame.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.frame < b.frame; });
    return notes;
}

// Holds the loaded module and the random generator that the checks share. The checks run one after
// another on this object, and openClose replaces the module between instances.
class Validator
{
public:
    Validator(const ValidateOptions& options, const ModuleLoader& loader, const ProcessProbe& probe,
              std::ostream& out)
        : _options(options), _loader(loader), _probe(probe), _out(out), _random(options.seed)
    {}

    // Returns the number of failed checks; those that could not be made are printed but not
    // counted in it. The order of the checks is part of the result, because several draw from the
    // same generator: moving one changes the random values that later ones get.
    int run()
    {
        // Must come before the handlers are installed, so that they find a stream to write to and
        // counters at zero.
        s_run = RunState{&_out};
        for (int signal : {SIGABRT, SIGSEGV, SIGILL, SIGFPE})
            std::signal(signal, &onFatalSignal);
        // A host sets its user's locale; the plug-in must leave it as it finds it.
        std::setlocale(LC_ALL, "");
        // Both texts are taken before the module is loaded, so that changes made while loading
        // show up in the closing checks too.
        const std::string locale = localeText();
        const std::string streams = _probe.standardStreams ? _probe.standardStreams() : std::string();

        _pModule = _loader(_options.dllPath);
        // Drops what was recorded before, so that the checks answer only for calls of this run.
        HostSession::takeReentrantCalls();
        _out << "validating " << _options.dllPath << " (" << (_options.bFull ? "full" : "quick") << ", seed "
             << _options.seed << ")\n";

        // Comes first and takes its own list of calls back, so they are not reported a second time
        // by the general check near the end.
        check("a host filling its program table right after opening gets no call back",
              [&] { return programTable(); });
        check("a clean run (a chord, a state round trip, program 0) leaves no exception in the log",
              [&] { return cleanRunLog(); });
        check("open and close repeatedly, the module loaded (warm)", [&] { return openClose(false); });
        check("load, open, close and unload repeatedly (cold)", [&] { return openClose(true); });
        check("silence in without notes gives silence out", [&] { return silenceWithoutNotes(); });
        check("notes at random offsets, some stamped past the block end, end in silence once released",
              [&] { return randomNotes(); });
        check("a block twice the declared size", [&] { return doubleBlock(); });
        check("state round trip is byte-identical", [&] { return chunkRoundTrip(); });
        check("the restored state renders the same audio", [&] { return restoredAudio(); });
        check("every program selected, with its name", [&] { return programs(); });
        check("suspend and resume cycles", [&] { return suspendResume(); });
        check("truncated, empty, huge and garbage chunks are refused and change nothing",
              [&] { return badChunks(); });
        check("every parameter set to 0, 1, random, NaN, -1 and 2 reads back in 0..1 with terminated texts",
              [&] { return parameterValues(); });
        for (double rate : rates())
            check(("sample rate " + number(rate) + " Hz with every block size and oversampling").c_str(),
                  [&] { return rateSweep(rate); });
        check("parameters, programs and chunks from a second thread while the audio thread renders",
              [&] { return secondThread(); });
        editorChecksOf();
        // Takes the calls gathered since the first check, so it must follow every check that runs
        // the plug-in.
        check("no call back from inside a host call that expects none, in any check",
              [&] { return reentrantProblem(HostSession::takeReentrantCalls()); });
        check("the host's locale is unchanged", [&] {
            const std::string now = localeText();
            return now == locale ? std::string() : "was \"" + locale + "\", is \"" + now + "\"";
        });
        check("the host's standard output and error are unchanged", [&]() -> std::string {
            if (!_probe.standardStreams)
                return {};
            const std::string now = _probe.standardStreams();
            return now == streams ? std::string() : "were " + streams + ", are " + now;
        });

        // Every instance lives inside a check or a block of its own, so none is left when the
        // module goes.
        _pModule.reset();
        _out << summary(s_run.passed, s_run.failed, s_run.notMade) << "\n" << std::flush;
        const int failed = s_run.failed;
        // The handlers stay installed after the run; clearing the state keeps them off a stream
        // and a name that may be gone by then.
        s_run = RunState{};
        return failed;
    }

private:
    // The editor's checks, each on a fresh instance, when the platform can make windows and the
    // plug-in declares an editor. When the editor does not open at all, the checks that need it open
    // are skipped: they would only repeat that.
    void editorChecksOf()
    {
        if (!_probe.pEditorPlatform)
            return;
        {
            // A short-lived instance only to read the flags; it is closed before the first check
            // opens its own.
            Instance instance(*_pModule, 48000, 512);
            if ((instance.effect().flags & effFlagsHasEditor) == 0) {
                _out << "(the plug-in declares no editor: its checks are skipped)\n";
                return;
            }
        }
        bool bOpens = true;
        // A round of a large editor takes a second or two under Wine: the long soak is the full
        // profile's.
        const int cycles = _options.editorCycles > 0 ? _options.editorCycles : _options.bFull ? 200 : 10;
        for (const EditorCheck& editorCheck : editorChecks(cycles)) {
            if (!bOpens) {
                _out << "skip " << editorCheck.name << "\n";
                continue;
            }
            // check returns nothing, so the gate is read from the failure count: unchanged means
            // that the editor opens. A skipped check is printed but enters none of the counters.
            const int failedBefore = s_run.failed;
            check(editorCheck.name, [&] {
                Instance instance(*_pModule, 48000, 512);
                return editorCheck.body(instance.session(), *_probe.pEditorPlatform, _probe,
                                        _options.dllPath);
            });
            if (editorCheck.bGate)
                bOpens = s_run.failed == failedBefore;
        }
    }

    // Runs one body and prints one line. An empty text is a pass, any other text a failure,
    // CheckNotMade a skip, and a std::exception a failure with its message, after which the next
    // check still runs. Each line is flushed at once, so it is out before a later check can end
    // the process.
    template <typename F> void check(const std::string& name, F&& body)
    {
        // Copied into a member first, so that the pointer given to the signal handler stays valid
        // for the whole check.
        _checkName = name;
        s_run.pCheck = _checkName.c_str();
        std::string problem;
        try {
            problem = body();
        } catch (const CheckNotMade& notMade) {
            ++s_run.notMade;
            _out << "skip " << name << ": not made: " << notMade.why << "\n" << std::flush;
            s_run.pCheck = nullptr;
            return;
        } catch (const std::exception& ex) {
            problem = std::string("the host stopped: ") + ex.what();
        }
        if (problem.empty()) {
            ++s_run.passed;
            _out << "ok   " << name << "\n" << std::flush;
        } else {
            ++s_run.failed;
            _out << "FAIL " << name << ": " << problem << "\n" << std::flush;
        }
        s_run.pCheck = nullptr;
    }

    static std::string localeText()
    {
        // A null second argument only asks for the locale and leaves it as it is.
        const char* pAll = std::setlocale(LC_ALL, nullptr);
        const std::lconv* pConv = std::localeconv();
        // Joins three things a plug-in can change: the C locale's name, its decimal point and the
        // global C++ locale. run compares the whole text, so a change in one of them is enough to
        // fail.
        return std::string(pAll ? pAll : "?") + ", decimal point \"" + pConv->decimal_point + "\", C++ \"" +
               std::locale().name() + "\"";
    }

    // The quick profile keeps two rates; each rate becomes a check of its own.
    std::vector<double> rates() const
    {
        if (_options.bFull)
            return {22050, 44100, 48000, 88200, 96000, 192000, 384000};
        return {44100, 96000};
    }

    PluginLog log() const
    {
        // A path given in the options replaces the one derived from the DLL.
        if (!_options.logPath.empty())
            return PluginLog(pathFromUtf8(_options.logPath));
        return PluginLog(PluginLog::besideDll(_options.dllPath));
    }

    std::string cleanRunLog()
    {
        {
            // The block closes this instance before the log is read, so lines written while
            // closing are covered as well.
            Instance instance(*_pModule, 48000, 512);
            instance.render(48000, BlockSizer::fixed(512), chord(48000, 0.1, 0.4, {60, 64, 67}));
            const std::vector<std::uint8_t> chunk = instance.session().getChunk();
            instance.session().setChunk(chunk);
            instance.session().setProgram(0);
            instance.render(4800, BlockSizer::fixed(512), {});
        }
        // A log the plug-in could not write says nothing of the run.
        const PluginLog pluginLog = log();
        // Thrown rather than returned: a returned text would count as a failure of the plug-in,
        // and an empty one as a pass.
        if (const std::string unreadable = pluginLog.unreadableBecause(); !unreadable.empty())
            throw CheckNotMade{
                "the log \"" + pluginLog.pathText() + "\" " + unreadable +
                (pluginLog.exists() ? "" : " (the plug-in keeps none, or its folder is read-only)")};
        std::ifstream file(pluginLog.getPath(), std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Searches the whole file from its start, not from a mark, and reports the first line that
        // holds the word.
        const std::size_t at = log.find("Exception");
        if (at == std::string::npos)
            return {};
        // Either search may find nothing: without a newline after the word the line runs to the
        // end of the file, and without one before it the line starts at 0.
        const std::size_t lineEnd = log.find('\n', at);
        const std::size_t lineStart = log.rfind('\n', at);
        return "the log holds \"" +
               log.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                          std::min<std::size_t>(lineEnd, log.size()) -
                              (lineStart == std::string::npos ? 0 : lineStart + 1)) +
               "\"";
    }

    // The calls back, each kind once with its count, at most five kinds.
    static std::string reentrantProblem(const std::vector<ReentrantCall>& calls)
    {
        // A list rather than a map, so that the kinds appear in the order in which they first
        // occurred.
        std::vector<std::pair<std::string, int>> kinds;
        for (const ReentrantCall& call : calls) {
            const std::string text = describe(call);
            auto it =
                std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == text; });
            if (it == kinds.end())
                kinds.emplace_back(text, 1);
            else
                ++it->second;
        }
        std::string problem;
        for (std::size_t i = 0; i < kinds.size() && i < 5; ++i)
            problem += (problem.empty() ? "" : "; ") + kinds[i].first + " (" +
                       std::to_string(kinds[i].second) + (kinds[i].second == 1 ? " time)" : " times)");
        if (kinds.size() > 5)
            problem += "; ...";
        return problem;
    }

    // What a host does first with a new instance: it reads the current program and every
    // program's name into its table, and saves and restores the state. A plug-in that calls back
    // meanwhile (a display update) hits the host half-way through.
    std::string programTable()
    {
        // Empties the record, so that the answer below covers only what this instance does from
        // its opening to its closing.
        HostSession::takeReentrantCalls();
        {
            Instance instance(*_pModule, 48000, 512);
            // The second round asks again after a state has been restored, when a plug-in that
            // announces its changes late would call back.
            for (int round = 0; round < 2; ++round) {
                instance.session().dispatch(effGetProgram);
                (void)instance.text(effGetProgramName, 0);
                for (VstInt32 p = 0; p < instance.effect().numPrograms; ++p)
                    (void)instance.text(effGetProgramNameIndexed, p, -1);
                instance.session().setChunk(instance.session().getChunk());
            }
        }
        // Read after the block, so calls back made while the instance closes are included.
        return reentrantProblem(HostSession::takeReentrantCalls());
    }

    // Warm runs open and close instances on one loaded module; cold ones also unload and load the
    // module each time. Each cycle renders a short note, so that what the plug-in sets up on first
    // use is part of it.
    std::string openClose(bool bCold)
    {
        const int cycles = _options.bFull ? 100 : 10;
        const int settle = _options.bFull ? 10 : 3;
        std::uint64_t before = 0;
        for (int i = 0; i < settle + cycles; ++i) {
            // The first cycles may fill caches and are not measured: the quick profile runs 3 and
            // then measures 10, the full one 10 and then 100.
            if (i == settle)
                before = memory();
            if (bCold) {
                // The old module is let go before the loader runs; otherwise two holders would
                // overlap and the module might never really be unloaded. The instance of the
                // previous cycle is closed by then.
                _pModule.reset();
                _pModule = _loader(_options.dllPath);
            }
            Instance instance(*_pModule, 48000, 512);
            instance.render(512, BlockSizer::fixed(512), chord(48000, 0, 0.005, {60}));
        }
        const std::uint64_t after = memory();
        const std::uint64_t allowed = 4u << 20;
        // A figure of 0 means that there is no memory probe; the cycles then only have to run
        // without a failure. Growth of up to 4 MiB passes.
        if (before != 0 && after > before + allowed)
            return "the process grew by " + number(static_cast<double>(after - before) / (1 << 20)) +
                   " MiB over " + std::to_string(cycles) + " cycles";
        return {};
    }

    std::uint64_t memory() const { return _probe.memoryBytes ? _probe.memoryBytes() : 0; }

    std::string silenceWithoutNotes()
    {
        Instance instance(*_pModule, 48000, 512);
        const Render r = instance.render(48000, BlockSizer::fixed(512), {});
        if (!r.healthProblem().empty())
            return r.healthProblem();
        const float peak = std::max(r.left.getPeak(), r.right.getPeak());
        // The limit of 1e-7 is -140 dBFS, so a faint residue passes; exact zeros are not required.
        return peak <= 1e-7f ? std::string() : "peak " + number(SignalStats::toDbfs(peak)) + " dBFS";
    }

    // The notes of one run: 48 at random frames of the first second, each released 1..24000 frames
    // later; with bEarly a third of them reach the plug-in a block ahead of their frame.
    std::vector<Note> randomNoteList(double rate, bool bEarly)
    {
        // Its own generator, started from the seed, gives the same notes on both calls; the two
        // renders in randomNotes differ only in which events are sent early.
        std::mt19937 random(_options.seed);
        std::vector<Note> notes;
        std::uniform_int_distribution<std::int64_t> when(0, static_cast<std::int64_t>(rate));
        std::uniform_int_distribution<int> key(36, 96), length(1, 24000);
        for (int i = 0; i < 48; ++i) {
            const std::int64_t on = when(random);
            const auto k = static_cast<std::uint8_t>(key(random));
            // Notes 0, 3, 6 and so on, 16 of the 48, with note-on and note-off alike.
            const bool bThisEarly = bEarly && i % 3 == 0;
            notes.push_back({on, {0x90, k, 100}, bThisEarly});
            notes.push_back({on + length(random), {0x80, k, 0}, bThisEarly});
        }
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Note& a, const Note& b) { return a.frame < b.frame; });
        return notes;
    }

    std::string randomNotes()
    {
        const double rate = 48000;
        const std::int64_t tail = static_cast<std::int64_t>(rate / 2);
        for (bool bEarly : {false, true}) {
            Instance instance(*_pModule, rate, 256);
            // The last note starts by frame 48000 and is released by frame 72000, 1.5 s in. The
            // render lasts 10 s and the tail is its last half second, from 9.5 s on, which leaves
            // a release time to die away.
            const Render r =
                instance.render(static_cast<std::int64_t>(10 * rate), BlockSizer::random(256, _options.seed),
                                randomNoteList(rate, bEarly), false, tail);
            const std::string which = bEarly ? "with events stamped past the block end: " : "";
            if (!r.healthProblem().empty())
                return which + r.healthProblem();
            // Without this a plug-in that plays nothing at all would pass the test for a silent
            // end.
            if (r.left.getPeak() == 0.0f)
                return which + "no sound at all";
            // The limit of 1e-5 is -100 dBFS.
            if (r.tailPeak > 1e-5f)
                return which + "still sounding at " + number(SignalStats::toDbfs(r.tailPeak)) +
                       " dBFS 8.5 s after the last note-off" +
                       (bEarly ? " (a note-off stamped past the block end was lost)"
                               : " (a note-off was lost)");
        }
        return {};
    }

    std::string doubleBlock()
    {
        // The plug-in is told 256 frames at most and then gets 512 in each call. It must still
        // sound and give healthy samples.
        Instance instance(*_pModule, 48000, 256);
        const Render r = instance.render(48000, BlockSizer::fixed(512), chord(48000, 0.01, 0.2, {48, 60}));
        if (!r.healthProblem().empty())
            return r.healthProblem();
        return r.left.getPeak() > 0.0f ? std::string() : "no sound from a block of 512 frames";
    }

    // Part 0's parameters (and the plug-in's own) set to seeded random values.
    void randomise(Instance& instance, std::int32_t count)
    {
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        // Draws from the shared generator, so each check gets other values, the same again for the
        // same seed and order of checks. The count is cut to the parameters the plug-in has.
        for (std::int32_t i = 0; i < count && i < instance.effect().numParams; ++i)
            instance.session().setParameter(i, value(_random));
    }

    // The chunk ends in the current program's number ("#N#"); once a chunk is restored the
    // program is the host's own (255), so the first chunk's tail may differ from the next one's.
    // The state before the tail survives the trip exactly, and a restored chunk is a fixed point.
    static std::vector<std::uint8_t> withoutProgramTail(const std::vector<std::uint8_t>& chunk)
    {
        // Works backwards: a last '#', digits before it, and another '#' before those. "abc#12#"
        // gives "abc", while "abc##" has no digits between the signs and stays whole, as does a
        // chunk without such a tail.
        std::size_t end = chunk.size();
        if (end >= 2 && chunk[end - 1] == '#') {
            std::size_t i = end - 1;
            while (i > 0 && chunk[i - 1] >= '0' && chunk[i - 1] <= '9')
                --i;
            if (i > 0 && i < end - 1 && chunk[i - 1] == '#')
                end = i - 1;
        }
        return {chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(end)};
    }

    std::string chunkRoundTrip()
    {
        Instance instance(*_pModule, 48000, 512);
        randomise(instance, 606);
        const std::vector<std::uint8_t> first = instance.session().getChunk();
        if (first.empty())
            return "the plug-in gives no chunk";
        if (!instance.session().setChunk(first))
            return "the plug-in refuses its own chunk";
        const std::vector<std::uint8_t> second = instance.session().getChunk();
        // The first trip is compared without the program tail; from the second chunk on every byte
        // must agree, in this instance and in a new one.
        if (withoutProgramTail(second) != withoutProgramTail(first))
            return "the chunk changed (" + std::to_string(first.size()) + " bytes, then " +
                   std::to_string(second.size()) + "): " + firstDifference(first, second);
        if (!instance.session().setChunk(second) || instance.session().getChunk() != second)
            return "a restored chunk does not come back byte for byte";
        // A new instance holds none of the state set above, so it can only give the chunk back if
        // the chunk carries everything.
        Instance other(*_pModule, 48000, 512);
        if (!other.session().setChunk(second) || other.session().getChunk() != second)
            return "a second instance does not give back the chunk it was given";
        return {};
    }

    // Where two chunks part: the offset and a few bytes of each from there.
    static std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        // Stops at the end of the shorter chunk. When one is the start of the other, the offset is
        // the shorter length and its excerpt is empty.
        const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        const auto offset = static_cast<std::size_t>(pa - a.begin());
        auto excerpt = [](auto p, auto end) {
            std::string text;
            // At most 24 bytes, with a newline shown as '|' and other unprintable bytes as '?', so
            // that the report stays on one line.
            for (int i = 0; i < 24 && p != end; ++i, ++p)
                text += (*p >= 32 && *p < 127) ? static_cast<char>(*p) : (*p == '\n' ? '|' : '?');
            return "\"" + text + "\"";
        };
        return "from byte " + std::to_string(offset) + " " + excerpt(pa, a.end()) + " became " +
               excerpt(pb, b.end());
    }

    std::string restoredAudio()
    {
        const std::vector<Note> notes = chord(48000, 0.0, 0.3, {57, 60, 64});
        std::vector<std::uint8_t> chunk;
        Render original;
        {
            Instance instance(*_pModule, 48000, 512);
            instance.session().setProgram(0);
            for (const char* name : {"Part Algorithm", "Part Volume", "Op1 Level", "Op2 Level"}) {
                // A plug-in without a parameter of this name gives a negative index and the name
                // is passed over, so the check also works on other plug-ins. Values from 0.2 to
                // 0.8 stay clear of the ends, where a level could be silent.
                const std::int32_t index = instance.session().findParameter(name);
                if (index >= 0)
                    instance.session().setParameter(
                        index, std::uniform_real_distribution<float>(0.2f, 0.8f)(_random));
            }
            // Saved before the render, so both instances start the same notes from the same saved
            // state.
            chunk = instance.session().getChunk();
            original = instance.render(24000, BlockSizer::fixed(512), notes, true);
        }
        Instance restored(*_pModule, 48000, 512);
        if (!restored.session().setChunk(chunk))
            return "the plug-in refuses its own chunk";
        const Render again = restored.render(24000, BlockSizer::fixed(512), notes, true);
        float worst = 0.0f;
        for (std::size_t i = 0; i < original.audio.size() && i < again.audio.size(); ++i)
            worst = std::max(worst, std::fabs(original.audio[i] - again.audio[i]));
        // Two silent renders would agree perfectly, so silence counts as a problem.
        if (original.left.getPeak() == 0.0f)
            return "no sound to compare";
        // The largest difference of any single sample, in either channel, may be 1e-5.
        return worst <= 1e-5f ? std::string() : "the audio differs by up to " + number(worst);
    }

    // Each program selected reports itself with the name it is listed by. A plug-in may list more
    // programs than it holds: selecting one of those loads the program it is named after (an
    // "Init" that stands for the first), and its last program may stand for the host's own state,
    // which a switch does not select.
    std::string programs()
    {
        Instance instance(*_pModule, 48000, 512);
        const VstInt32 count = instance.effect().numPrograms;
        for (VstInt32 p = 0; p < count; ++p) {
            // Read before the switch, to recognise a last program that leaves the selection where
            // it was.
            const VstIntPtr before = instance.session().dispatch(effGetProgram);
            instance.session().setProgram(p);
            const VstIntPtr now = instance.session().dispatch(effGetProgram);
            const auto name = instance.text(effGetProgramName, 0);
            const auto indexed = instance.text(effGetProgramNameIndexed, p, -1);
            const auto current = instance.text(effGetProgramNameIndexed, static_cast<VstInt32>(now), -1);
            if (!name || !indexed || !current)
                return "the name of program " + std::to_string(p) + " is not terminated";
            // Selecting 40 and being told 0 is accepted when both indexes carry the same name. A
            // last program is also accepted when the number stays what it was before; for that one
            // the name is not compared.
            const bool bStandIn = now != p && *indexed == *current;
            const bool bHostState = now != p && p == count - 1 && now == before;
            if (now != p && !bStandIn && !bHostState)
                return "program " + std::to_string(p) + " (\"" + *indexed + "\") selected, " +
                       std::to_string(now) + " (\"" + *current + "\") reported";
            if (!bHostState && *name != *current)
                return "program " + std::to_string(now) + " is \"" + *name + "\" selected, \"" + *current +
                       "\" by index";
            // The note starts at frame 0 and ends at 48, so both events reach the plug-in within
            // the 64 frames rendered.
            const Render r = instance.render(64, BlockSizer::fixed(64), chord(48000, 0, 0.001, {60}));
            if (!r.healthProblem().empty())
                return "program " + std::to_string(p) + ": " + r.healthProblem();
        }
        return {};
    }

    std::string suspendResume()
    {
        Instance instance(*_pModule, 48000, 512);
        const int cycles = _options.bFull ? 200 : 30;
        for (int i = 0; i < cycles; ++i) {
            // The note is released at frame 240 and the plug-in is suspended at frame 512, perhaps
            // with its release still sounding. Keys run from 60 to 71, so neighbouring cycles use
            // different ones.
            const Render r =
                instance.render(512, BlockSizer::fixed(512), chord(48000, 0, 0.005, {60 + i % 12}));
            if (!r.healthProblem().empty())
                return "cycle " + std::to_string(i) + ": " + r.healthProblem();
            // Even cycles go to 48000 Hz and odd ones to 44100, so the rate changes at each
            // suspend but the first.
            instance.reconfigure(i % 2 ? 44100 : 48000, 512);
        }
        // Nothing is played here; sound in the last 4800 of these frames was carried over from
        // before a suspend.
        const Render quiet = instance.render(24000, BlockSizer::fixed(512), {}, false, 4800);
        return quiet.tailPeak <= 1e-5f ? std::string()
                                       : "still sounding at " + number(SignalStats::toDbfs(quiet.tailPeak)) +
                                             " dBFS half a second after the last resume";
    }

    std::string badChunks()
    {
        Instance instance(*_pModule, 48000, 512);
        randomise(instance, 606);
        // The state as it reads back from its own chunk, so a round trip that is no fixed point
        // (its own check) does not count here.
        instance.session().setChunk(instance.session().getChunk());
        const std::vector<std::uint8_t> good = instance.session().getChunk();
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
        cases.push_back({"empty", {}});
        // The last cut takes one byte off the patch text itself: cutting into the program tail
        // behind it ("#N#") leaves the state whole, and a plug-in may take that.
        const std::size_t body = withoutProgramTail(good).size();
        // A chunk of 800 bytes is cut to 100, 400 and 700, and to one byte less than its body. An
        // empty body makes the last figure wrap to a huge number, which the size test then drops.
        for (std::size_t cut : {good.size() / 8, good.size() / 2, good.size() - good.size() / 8, body - 1})
            if (cut < good.size())
                cases.push_back(
                    {"cut to " + std::to_string(cut) + " of " + std::to_string(good.size()) + " bytes",
                     std::vector<std::uint8_t>(good.begin(),
                                               good.begin() + static_cast<std::ptrdiff_t>(cut))});
        std::vector<std::uint8_t> garbage(4096);
        // The low byte of each draw from the shared generator.
        for (auto& b : garbage)
            b = static_cast<std::uint8_t>(_random());
        cases.push_back({"4096 random bytes", garbage});
        cases.push_back({"16 MiB of zeros", std::vector<std::uint8_t>(16u << 20, 0)});
        cases.push_back({"16 MiB of text without lines", std::vector<std::uint8_t>(16u << 20, 'x')});
        std::string problems;
        for (const auto& [name, bytes] : cases) {
            // Two rules are tested apart: the call must report a refusal, and the state must read
            // back as before. A chunk that is accepted fails even if it changed nothing.
            const bool bAccepted = instance.session().setChunk(bytes);
            const bool bUnchanged = instance.session().getChunk() == good;
            if (bAccepted || !bUnchanged)
                problems += (problems.empty() ? "" : "; ") + name + (bAccepted ? ": accepted" : ": refused") +
                            (bUnchanged ? "" : ", state changed");
            // Puts the good state back, so that one bad case does not make those after it fail.
            if (!bUnchanged)
                instance.session().setChunk(good);
        }
        // Nothing at all: a null pointer with no size.
        if (instance.session().dispatch(effSetChunk, 0, 0, nullptr) != 0)
            problems += std::string(problems.empty() ? "" : "; ") + "a null chunk was accepted";
        // After all the refusals the instance must still render healthy samples; its level is not
        // judged here.
        const Render r = instance.render(4800, BlockSizer::fixed(512), chord(48000, 0, 0.05, {60}));
        if (!r.healthProblem().empty())
            problems += (problems.empty() ? "" : "; ") + r.healthProblem();
        return problems;
    }

    std::string parameterValues()
    {
        Instance instance(*_pModule, 48000, 512);
        const VstInt32 count = instance.effect().numParams;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::uniform_real_distribution<float> random(0.0f, 1.0f);
        std::vector<std::string> problems;
        // Indexes whose name, display or label text stays without a terminator, each listed once.
        std::vector<std::set<VstInt32>> unterminated(3);
        std::set<VstInt32> outOfRange;
        // A negative value stands for a fresh random one per parameter.
        constexpr float s_random = -100.0f;
        for (float value : {0.0f, 1.0f, s_random, nan, -1.0f, 2.0f}) {
            // Starts two below the first index and ends two past the last. For those four only
            // survival and the terminated texts count; the value read back is not judged.
            for (VstInt32 i = -2; i < count + 2; ++i) {
                const float set = value == s_random ? random(_random) : value;
                instance.session().setParameter(i, set);
                const float back = instance.session().getParameter(i);
                // The range test is negated so that a NaN read back counts as outside. The insert
                // comes after it, so each index is recorded once; the first three are described
                // singly and the rest only counted.
                if (i >= 0 && i < count && !(back >= 0.0f && back <= 1.0f) && outOfRange.insert(i).second &&
                    outOfRange.size() <= 3)
                    problems.push_back("parameter " + std::to_string(i) + " set to " + number(set) +
                                       " reads back " + number(back));
                const VstInt32 opcodes[3] = {effGetParamName, effGetParamDisplay, effGetParamLabel};
                for (int t = 0; t < 3; ++t)
                    if (!instance.text(opcodes[t], i))
                        unterminated[static_cast<std::size_t>(t)].insert(i);
            }
            // Renders after each pass, since a bad value that reads back well may still spoil the
            // sound.
            const Render r = instance.render(2048, BlockSizer::fixed(512), chord(48000, 0, 0.02, {60}));
            if (!r.healthProblem().empty())
                problems.push_back("after every parameter was set to " +
                                   (value == s_random ? std::string("random values") : number(value)) + ": " +
                                   r.healthProblem());
        }
        if (outOfRange.size() > 3)
            problems.push_back(std::to_string(outOfRange.size()) + " parameters read back outside 0..1");
        const char* const names[3] = {"name", "display", "label"};
        for (int t = 0; t < 3; ++t) {
            const std::set<VstInt32>& indexes = unterminated[static_cast<std::size_t>(t)];
            if (indexes.empty())
                continue;
            std::string list;
            int shown = 0;
            // A set runs in ascending order, so the six lowest indexes are shown.
            for (VstInt32 i : indexes)
                if (++shown <= 6)
                    list += (list.empty() ? "" : ", ") + std::to_string(i);
            problems.push_back(std::string(names[t]) + " text left without a terminator for " +
                               std::to_string(indexes.size()) + " indexes (" + list +
                               (indexes.size() > 6 ? ", ..." : "") + ")");
        }
        std::string text;
        for (const std::string& p : problems)
            text += (text.empty() ? "" : "; ") + p;
        return text;
    }

    // One instance goes through all the combinations, and the problems are gathered instead of
    // stopping at the first. The quick profile makes 16 renders for each rate and the full one 24,
    // or a quarter of that when no oversampling parameter is found.
    std::string rateSweep(double rate)
    {
        const std::vector<std::int32_t> fixedSizes = _options.bFull
                                                         ? std::vector<std::int32_t>{1, 7, 64, 512, 4096}
                                                         : std::vector<std::int32_t>{1, 64, 4096};
        Instance instance(*_pModule, rate, 512);
        const std::int32_t oversampling = instance.session().findParameter("Part Oversampling");
        std::string problems;
        for (int factor = 1; factor <= (oversampling >= 0 ? 4 : 1); ++factor) {
            // Factors 1 to 4 become the parameter values 0, 1/3, 2/3 and 1, which spreads four
            // steps evenly over the range.
            if (oversampling >= 0)
                instance.session().setParameter(oversampling, static_cast<float>(factor - 1) / 3.0f);
            // One turn more than there are fixed sizes: the last uses random sizes with 1024
            // declared as the largest.
            for (std::size_t s = 0; s <= fixedSizes.size(); ++s) {
                const bool bRandom = s == fixedSizes.size();
                const std::int32_t size = bRandom ? 1024 : fixedSizes[s];
                instance.reconfigure(rate, size);
                // A tenth of a second in the quick profile, 4410 frames at 44100 Hz, is long
                // enough for the chord, which ends at 0.051 s.
                const auto frames = static_cast<std::int64_t>(rate * (_options.bFull ? 0.25 : 0.1));
                const Render r = instance.render(
                    frames, bRandom ? BlockSizer::random(size, _options.seed) : BlockSizer::fixed(size),
                    chord(rate, 0.001, 0.05, {60, 72}));
                const std::string where = "oversampling " + std::to_string(factor) + ", blocks " +
                                          (bRandom ? std::string("random") : std::to_string(size));
                if (!r.healthProblem().empty())
                    problems += (problems.empty() ? "" : "; ") + where + ": " + r.healthProblem();
                else if (r.left.getPeak() == 0.0f)
                    problems += (problems.empty() ? "" : "; ") + where + ": no sound";
            }
        }
        return problems;
    }

    std::string secondThread()
    {
        Instance instance(*_pModule, 48000, 128);
        // Chunk and counts are read before the second thread starts, so that it works with fixed
        // copies.
        const std::vector<std::uint8_t> chunk = instance.session().getChunk();
        const VstInt32 count = instance.effect().numParams;
        const VstInt32 programCount = std::max(instance.effect().numPrograms, 1);
        std::atomic<bool> bDone{false};
        // Drawn here because the shared generator must not be used from two threads; the second
        // thread gets its own, started from this number.
        std::uint32_t seed = _random();
        std::thread editor([&] {
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            // Sets and reads one parameter in every turn without a pause, selects a program every
            // 64 turns and restores the chunk every 256. Turn 0 does all of it, so even a very
            // short render meets each kind of call.
            for (int i = 0; !bDone.load(); ++i) {
                const auto index =
                    static_cast<VstInt32>(random() % static_cast<std::uint32_t>(std::max(count, 1)));
                instance.session().setParameter(index, value(random));
                (void)instance.session().getParameter(index);
                char text[512];
                instance.session().dispatch(effGetParamDisplay, index, 0, text);
                if (i % 64 == 0)
                    instance.session().setProgram(
                        static_cast<VstInt32>(random() % static_cast<std::uint32_t>(programCount)));
                if (i % 256 == 0)
                    instance.session().setChunk(chunk);
            }
        });
        std::vector<Note> notes;
        for (int i = 0; i < 40; ++i) {
            const auto key = static_cast<std::uint8_t>(48 + i % 24);
            // A note every 2400 frames, each held for 3000, so neighbours overlap by 600 frames
            // and the sound has no gaps. The last release is due at frame 96600, just past the
            // quick render's 96000.
            notes.push_back({i * 2400, {0x90, key, 100}});
            notes.push_back({i * 2400 + 3000, {0x80, key, 0}});
        }
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Note& a, const Note& b) { return a.frame < b.frame; });
        const Render r =
            instance.render(_options.bFull ? 48000 * 5 : 48000 * 2, BlockSizer::fixed(128), notes);
        // The thread has no other end, so the flag must be set before the join; the join in turn
        // must come before the instance is closed.
        bDone = true;
        editor.join();
        // Only bad samples count: with programs and parameters changing at random, the level
        // cannot be foretold.
        return r.healthProblem();
    }

    // References, not copies: the four objects must outlive the Validator.
    const ValidateOptions& _options;
    const ModuleLoader& _loader;
    const ProcessProbe& _probe;
    std::ostream& _out;
    // Used by the validating thread only; its state carries over from check to check.
    std::mt19937 _random;
    std::unique_ptr<PluginModule> _pModule;
    std::string _checkName;
};

}  // namespace

int runValidation(const ValidateOptions& options, const ModuleLoader& loader, const ProcessProbe& probe,
                  std::ostream& out)
{
    // The Validator is a temporary that lives until run has returned, well within the life of the
    // arguments it refers to.
    return Validator(options, loader, probe, out).run();
}

}  // namespace VstHost
