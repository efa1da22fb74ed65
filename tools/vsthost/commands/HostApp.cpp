/*
 * Turns one command line into a finished command and its exit code. runHost parses the arguments,
 * sends help, bank and validate off on their own paths, and for info and render reads the inputs
 * before it loads the plug-in, opens one HostSession and passes it to runInfo or runRender. Both
 * restore the chosen chunk and program through restoreSound, so a parameter listing and a render
 * with the same options start from the same sound. A render fills the files in RenderOutputs,
 * commits them together and only then prints its report. Failures are thrown as exceptions and end
 * in the single catch in runHost.
 */
#include "vsthost/commands/HostApp.h"

#include "vsthost/HostError.h"
#include "vsthost/commands/BankCommand.h"
#include "vsthost/files/HostFiles.h"
#include "vsthost/files/OutputFiles.h"
#include "vsthost/files/PatchFiles.h"
#include "vsthost/files/WavWriter.h"
#include "vsthost/midi/EventScheduler.h"
#include "vsthost/midi/MidiFile.h"
#include "vsthost/midi/NoteList.h"
#include "vsthost/options/HostOptions.h"
#include "vsthost/params/AppliedParam.h"
#include "vsthost/params/ParamAddress.h"
#include "vsthost/params/ParamValueText.h"
#include "vsthost/params/ProgramChoice.h"
#include "vsthost/session/HostSession.h"
#include "vsthost/session/PluginLog.h"
#include "vsthost/session/RenderLength.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

namespace VstHost {

namespace {

// The pattern must take exactly one double. Text longer than 63 characters is cut, since snprintf
// stops at the buffer's end and still terminates it.
std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Shows a linear level with its decibels, so 0.5 reads "0.500000 (-6.02 dBFS)". Silence has no
// finite decibel value, and its "-inf" is spelled out because printf may write infinity as "inf"
// or "infinity", depending on the C library.
std::string levelText(double level)
{
    double db = SignalStats::toDbfs(level);
    return format("%.6f", level) + " (" + (std::isinf(db) ? std::string("-inf") : format("%.2f", db)) +
           " dBFS)";
}

// Reads the ID as four characters, highest byte first, followed by the plain number: 0x41424344
// gives "ABCD (1094861636)". Bytes outside printable ASCII become '?', and those of 128 and up
// fail the test whether char is signed or not.
std::string uniqueIdText(VstInt32 id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text + " (" + std::to_string(id) + ")";
}

// The whole value comes first in hex, so a bit without a name in the table still shows. An editor
// plus a synth flag gives "0x101 hasEditor isSynth".
std::string flagsText(VstInt32 flags)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
    std::string text = hex;
    const std::pair<VstInt32, const char*> names[] = {
        {effFlagsHasEditor, "hasEditor"},         {effFlagsCanReplacing, "canReplacing"},
        {effFlagsProgramChunks, "programChunks"}, {effFlagsIsSynth, "isSynth"},
        {effFlagsNoSoundInStop, "noSoundInStop"}, {effFlagsCanDoubleReplacing, "canDoubleReplacing"},
    };
    for (const auto& [flag, name] : names)
        if (flags & flag)
            text += std::string(" ") + name;
    return text;
}

const char* categoryName(VstIntPtr category)
{
    // The position in this table is the category number, so 2 gives "synth". The order must stay
    // as it is, and the bound of 12 below has to change along with the number of entries.
    static const char* const s_names[] = {"unknown",     "effect",         "synth",  "analysis",
                                          "mastering",   "spacializer",    "roomFx", "surroundFx",
                                          "restoration", "offlineProcess", "shell",  "generator"};
    return category >= 0 && category < 12 ? s_names[category] : "?";
}

// The counts by kind are taken from the session's recorded calls, while time requests come from a
// counter of their own. Callers print this after their work with the plug-in, so calls made during
// that work are included.
void printHostCalls(const HostSession& session, std::ostream& out)
{
    using Kind = HostCallRecord::Kind;
    const auto& calls = session.getHostCalls();
    auto count = [&](Kind kind) { return countHostCalls(calls, kind); };
    out << "host calls: automate " << count(Kind::automate) << ", beginEdit " << count(Kind::beginEdit)
        << ", endEdit " << count(Kind::endEdit) << ", updateDisplay " << count(Kind::updateDisplay)
        << ", sizeWindow " << count(Kind::sizeWindow) << ", ioChanged " << count(Kind::ioChanged)
        << ", time requests " << session.getTimeRequests() << "\n";
    printHostCallRows(calls, 100, out);
}

// The program a sound starts from, named as the plug-in names it.
std::string programText(HostSession& session, std::int32_t program)
{
    // Asking by index reads a name without making that program current. restoreSound needs this to
    // learn the name of a program before it switches to it.
    return "program " + std::to_string(program) + ": \"" +
           session.getText(effGetProgramNameIndexed, program, -1) + "\"";
}

// The sound a command starts from: the chunk (or patch) file, then the program; each reported.
void restoreSound(const HostOptions& options, HostSession& session, const std::vector<std::uint8_t>* pChunk,
                  std::ostream& out)
{
    // A null pointer means that no chunk was asked for. The chunk goes in before the program is
    // looked up, so findProgram searches the list as the chunk left it, and an explicit --program
    // overrides whichever program the chunk made current.
    if (pChunk) {
        if (!session.setChunk(*pChunk))
            throw HostError(ExitCode::failure, "the plug-in refused the chunk from \"" + options.chunkInPath +
                                                   "\"" + whereTheLogMaySayWhy(options.dllPath));
        out << "chunk: " << options.chunkInPath << " (now " << programText(session, session.getProgram())
            << ")\n";
    }
    if (options.program) {
        const std::int32_t program = findProgram(session, *options.program);
        // The name must be read before the switch, because afterwards the same number may stand
        // for another program. If program 5 "Pad" fails to load and drops out of the list, 5 may
        // now be "Strings": the number still matches, and only the comparison with this saved name
        // reveals the failure.
        const std::string asked = programText(session, program);
        session.setProgram(program);
        const std::int32_t now = session.getProgram();
        // A program the plug-in cannot load (a damaged file) leaves another sound current, and
        // the list may close up behind it: going on would play or list a sound nobody chose.
        if (now != program || programText(session, now) != asked)
            throw HostError(ExitCode::failure, asked + " did not load" +
                                                   whereTheLogMaySayWhy(options.dllPath) + ": now " +
                                                   programText(session, now));
        out << asked << "\n";
    }
}

void runInfo(const HostOptions& options, HostSession& session, const std::vector<std::uint8_t>* pChunk,
             std::ostream& out)
{
    AEffect* e = session.getEffect();
    out << "name: " << session.getText(effGetEffectName) << "\n";
    out << "vendor: " << session.getText(effGetVendorString) << "\n";
    out << "product: " << session.getText(effGetProductString) << "\n";
    out << "unique ID: " << uniqueIdText(e->uniqueID) << "\n";
    out << "version: " << e->version << "\n";
    out << "VST version: " << session.dispatch(effGetVstVersion) << "\n";
    VstIntPtr category = session.dispatch(effGetPlugCategory);
    out << "category: " << category << " (" << categoryName(category) << ")\n";
    out << "flags: " << flagsText(e->flags) << "\n";
    out << "inputs: " << e->numInputs << "\n";
    out << "outputs: " << e->numOutputs << "\n";
    out << "parameters: " << e->numParams << "\n";
    out << "programs: " << e->numPrograms << "\n";
    // The lines above describe the plug-in itself. Parameter values and program names depend on
    // the sound, so they are listed only after it has been restored.
    restoreSound(options, session, pChunk, out);
    if (options.bListParams || !options.describedParams.empty()) {
        const ParamAddress address(session);
        if (options.bListParams) {
            for (VstInt32 i = 0; i < e->numParams; ++i) {
                out << "param " << i << ": name \"" << address.getName(i) << "\"";
                // Part 0 leaves the field out, so only parameters with a positive part number show
                // one.
                if (address.getPart(i) > 0)
                    out << ", part " << address.getPart(i);
                out << ", display \"" << session.getText(effGetParamDisplay, i) << "\", label \""
                    << session.getText(effGetParamLabel, i) << "\"\n";
            }
        }
        for (const std::string& key : options.describedParams) {
            // A negative index means the key matched no single parameter to describe, and `why`
            // then holds the text for the error. Lines already printed for earlier keys stay in
            // the output.
            std::string why;
            const std::int32_t index = address.find(key, &why);
            if (index < 0)
                throw HostError(ExitCode::failure, why);
            // Describing moves the parameter through its values and then puts it back, so the next
            // key is described against the same sound.
            ParamValueText(session, index)
                .describe(out, "param " + std::to_string(index) + ": " + address.keyOf(index));
        }
    }
    if (options.bListPrograms) {
        for (VstInt32 i = 0; i < e->numPrograms; ++i)
            out << "program " << i << ": \"" << session.getText(effGetProgramNameIndexed, i, -1) << "\"\n";
    }
    printHostCalls(session, out);
}

// An output file that names one of the run's inputs would destroy it (a typo such as
// `--chunk-in my.chunk --out my.chunk`): refused before anything is opened. Writing the chunk back
// over the chunk it was read from is fine.
void refuseOutputsOverInputs(const HostOptions& options)
{
    // The tables point at the option fields and copy nothing, which lets the check below recognise
    // an option by its address.
    const std::pair<const char*, const std::string*> inputs[] = {{"the plug-in", &options.dllPath},
                                                                 {"--midi", &options.midiPath},
                                                                 {"--chunk-in", &options.chunkInPath}};
    const std::pair<const char*, const std::string*> outputs[] = {{"--out", &options.outPath},
                                                                  {"--chunk-out", &options.chunkOutPath},
                                                                  {"--patch-out", &options.patchOutPath}};
    for (const auto& [outputName, pOutput] : outputs) {
        if (pOutput->empty())
            continue;
        for (const auto& [inputName, pInput] : inputs) {
            // Compares the addresses of the fields, not the paths, so it is true only for
            // --chunk-out against --chunk-in. Writing --out or --patch-out over that same chunk
            // file is still refused.
            const bool bUpdate = pOutput == &options.chunkOutPath && pInput == &options.chunkInPath;
            if (!pInput->empty() && !bUpdate && namesSameFile(*pOutput, *pInput))
                throw HostError(ExitCode::usage, std::string(outputName) + " \"" + *pOutput +
                                                     "\" would overwrite " + inputName);
        }
    }
    // Starting j at i + 1 checks each pair once and no output against itself: 0 with 1, 0 with 2,
    // then 1 with 2. Without this, two results would be put in place under one name and only one
    // could remain.
    for (size_t i = 0; i < std::size(outputs); ++i)
        for (size_t j = i + 1; j < std::size(outputs); ++j)
            if (!outputs[i].second->empty() && !outputs[j].second->empty() &&
                namesSameFile(*outputs[i].second, *outputs[j].second))
                throw HostError(ExitCode::usage, std::string(outputs[i].first) + " and " + outputs[j].first +
                                                     " name the same file \"" + *outputs[i].second + "\"");
}

// The files a render writes, opened before the plug-in is loaded and put in place together once
// everything is written.
struct RenderOutputs
{
    // Each pointer stays null when its output was not asked for, and runRender uses that to decide
    // what to write.
    std::unique_ptr<OutputFile> pWav;
    std::unique_ptr<OutputFile> pChunk;
    std::unique_ptr<OutputFile> pPatch;

    void commit()
    {
        OutputFile* const files[] = {pWav.get(), pChunk.get(), pPatch.get()};
        commitTogether(files);
    }
};

// Sets each --param and shows what the plug-in made of it.
void applyParameters(const HostOptions& options, HostSession& session, std::ostream& out)
{
    // Returns before a ParamAddress is built when there is nothing to set. Otherwise the settings
    // are applied one by one in list order, so each echo reflects the settings before it.
    if (options.params.empty())
        return;
    const ParamAddress address(session);
    for (const ParamSetting& p : options.params)
        out << applyParamSetting(session, address, p).echo() << "\n";
}

// The sound as a patch file: the chunk's patch text without the host's program number, named as
// asked or else after the file, so that patches saved from one sound do not all arrive as "Init".
void writePatchFile(const HostOptions& options, HostSession& session, OutputFile& file, std::ostream& out)
{
    // The caller asks for this after the render, so the patch holds the sound as it stands at the
    // end. Reading and renaming share one try block: a name taken from the file path that cannot
    // be used fails here, before anything is written to the file.
    const std::vector<std::uint8_t> chunk = session.getChunk();
    PatchFiles::PatchText patch;
    try {
        patch = PatchFiles::readPatchText(std::string(chunk.begin(), chunk.end()));
        patch = PatchFiles::renamed(patch, options.patchName.empty()
                                               ? PatchFiles::nameFromPath(options.patchOutPath)
                                               : options.patchName);
    } catch (const std::exception& e) {
        throw HostError(ExitCode::failure,
                        std::string("the plug-in's chunk makes no patch file: ") + e.what());
    }
    file.write(patch.text);
    out << "patch written: " << options.patchOutPath << " (\"" << patch.name << "\", " << patch.parts
        << " part" << (patch.parts == 1 ? "" : "s") << ")\n";
}

void runRender(const HostOptions& options, HostSession& session, TimedMidiEvents events,
               const TempoMap& tempoMap, const std::vector<std::uint8_t>* pChunk, std::int64_t frames,
               RenderOutputs& outputs, std::ostream& out)
{
    // The order sets which option wins: tempo, rate and block size are in place first, then the
    // chunk, then the program, and the single parameters last. Applying parameters any earlier
    // would let the chunk or program overwrite them.
    session.setTempoMap(tempoMap);
    configureWatched(session, options.dllPath, options.sampleRate, options.blockSize);
    restoreSound(options, session, pChunk, out);
    applyParameters(options, session, out);

    // The writer works on the stream owned by `outputs`, so it has to be finished before that file
    // is committed.
    std::unique_ptr<WavWriter> pWav;
    if (outputs.pWav)
        pWav = std::make_unique<WavWriter>(outputs.pWav->stream(), options.sampleRate);

    EventScheduler scheduler(events, options.sampleRate);
    BlockSizer sizer = options.bRandomBlocks ? BlockSizer::random(options.blockSize, options.seed)
                                             : BlockSizer::fixed(options.blockSize);
    // The render runs in full even without a WAV file, because the statistics, the host calls and
    // the saved chunk or patch all come from it.
    RenderReport report =
        session.render(frames, sizer, scheduler, [&](const float* l, const float* r, std::int32_t n) {
            if (pWav)
                pWav->write(l, r, n);
        });
    if (pWav) {
        // Only the error from finishing is caught here, to add the file's path to its message.
        try {
            pWav->finish();
        } catch (const std::exception& ex) {
            throw HostError(ExitCode::outputError, std::string(ex.what()) + ": \"" + options.outPath + "\"");
        }
    }
    if (outputs.pChunk)
        outputs.pChunk->write(session.getChunk());
    // The patch line is held back in a buffer until the commit has succeeded, so "patch written"
    // is not printed for a file that never reached its place. It comes out at the end of the
    // report.
    std::ostringstream patchReport;
    if (outputs.pPatch)
        writePatchFile(options, session, *outputs.pPatch, patchReport);
    outputs.commit();

    out << "plugin: " << session.getText(effGetEffectName) << "\n";
    out << "rate: " << options.sampleRate << "\n";
    out << "frames: " << frames << "\n";
    out << "blocks: " << report.blocks << " (";
    if (sizer.isRandom())
        out << "random 1.." << options.blockSize << ", seed " << options.seed;
    else
        out << "fixed " << options.blockSize;
    out << ")\n";
    out << "events: " << report.events << "\n";
    const SignalStats* channels[2] = {&report.left, &report.right};
    const char* names[2] = {"left", "right"};
    for (int c = 0; c < 2; ++c)
        out << names[c] << ": peak " << levelText(channels[c]->getPeak()) << ", rms "
            << levelText(channels[c]->getRms()) << "\n";
    out << "nan: " << report.left.getNaNs() + report.right.getNaNs() << "\n";
    out << "inf: " << report.left.getInfs() + report.right.getInfs() << "\n";
    out << "denormal: " << report.left.getDenormals() + report.right.getDenormals() << "\n";
    printHostCalls(session, out);
    if (pWav)
        out << "wrote: " << options.outPath << "\n";
    if (!options.chunkOutPath.empty())
        out << "chunk written: " << options.chunkOutPath << "\n";
    out << patchReport.str();
}

}  // namespace

// The result is the process exit code. Reports go to `out`, while usage errors and failures go to
// `err`.
int runHost(const std::vector<std::string>& args, const ModuleLoader& loader, std::ostream& out,
            std::ostream& err, const ProcessProbe& probe)
{
    // Handled ahead of parseCommandLine, which would throw for an empty list: here the user gets
    // the whole usage text instead of a single error message.
    if (args.empty()) {
        err << usageText();
        return static_cast<int>(ExitCode::usage);
    }
    try {
        HostOptions options = parseCommandLine(args);
        // Tested before any command runs, so asking for a command's help touches none of its files
        // and loads no plug-in.
        if (options.command == HostOptions::Command::help || options.bCommandHelp) {
            out << (options.bCommandHelp ? commandHelpText(options.command) : usageText());
            return static_cast<int>(ExitCode::success);
        }
        if (options.command == HostOptions::Command::bank) {
            runBank(options, loader, out);
            return static_cast<int>(ExitCode::success);
        }
        if (options.command == HostOptions::Command::validate) {
            ValidateOptions validate{options.dllPath, options.logPath, options.bFullValidation, options.seed,
                                     options.editorCycles};
            // Any result other than 0 becomes the one failure code, so the number itself is not
            // passed on as an exit code.
            return runValidation(validate, loader, probe, out) == 0 ? static_cast<int>(ExitCode::success)
                                                                    : static_cast<int>(ExitCode::failure);
        }

        // Inputs are read, the length checked and the output files opened before the plug-in is
        // loaded, so a typo costs no plug-in start and no render.
        TimedMidiEvents events;
        TempoMap tempoMap(options.tempo);
        std::vector<std::uint8_t> chunk;
        std::int64_t frames = 0;
        RenderOutputs outputs;
        if (!options.chunkInPath.empty())
            chunk = readWholeFile(options.chunkInPath, "chunk file", s_maxChunkFileBytes);
        if (options.command == HostOptions::Command::render) {
            try {
                events = parseNoteList(options.notes);
            } catch (const std::exception& ex) {
                throw HostError(ExitCode::inputError, std::string("--notes: ") + ex.what());
            }
            // Each source is checked on its own, before the merge, so that the message can name
            // where a bad time came from.
            checkEventTimes(events, "--notes");
            if (!options.midiPath.empty()) {
                std::vector<std::uint8_t> bytes = readWholeFile(options.midiPath, "MIDI file");
                MidiFile midi;
                try {
                    midi = MidiFile::parse(bytes, options.tempo);
                } catch (const std::exception& ex) {
                    throw HostError(ExitCode::inputError, "\"" + options.midiPath + "\": " + ex.what());
                }
                checkEventTimes(midi.events, "\"" + options.midiPath + "\"");
                // Solvane FM takes its sound from programs and chunks, never from MIDI: a file
                // that holds program changes would otherwise seem to play the wrong sounds.
                if (const std::size_t changes = midi.countProgramChanges(); changes > 0)
                    out << "midi: \"" << options.midiPath << "\" holds " << changes << " program change"
                        << (changes == 1 ? "" : "s")
                        << ", which Solvane FM ignores (choose its sound with --program or --chunk-in)\n";
                // The file's tempo map replaces the constant one built from --tempo; the two are
                // not merged.
                tempoMap = midi.tempoMap;
                events.insert(events.end(), midi.events.begin(), midi.events.end());
                // The sort must be stable: events at the same time keep their order within a
                // source, and those from --notes come before those from the file. Notes at 0.0 and
                // 1.0 with file events at 0.5 and 1.0 give 0.0, 0.5, 1.0 from --notes, then 1.0
                // from the file.
                std::stable_sort(
                    events.begin(), events.end(),
                    [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.seconds < b.seconds; });
            }
            // Planned only after the merge, so the length is worked out from the events of both
            // sources.
            frames = planRenderFrames(options, events);
            refuseOutputsOverInputs(options);
            // checkPatchName returns an empty text for a good name and the reason otherwise. A
            // name derived from the output path is not checked here but when the patch is written.
            if (!options.patchName.empty() && !PatchFiles::checkPatchName(options.patchName).empty())
                throw HostError(ExitCode::usage,
                                "--patch-name: " + PatchFiles::checkPatchName(options.patchName));
            if (!options.outPath.empty())
                outputs.pWav = std::make_unique<OutputFile>(options.outPath, "WAV file");
            if (!options.chunkOutPath.empty())
                outputs.pChunk = std::make_unique<OutputFile>(options.chunkOutPath, "chunk file");
            if (!options.patchOutPath.empty())
                outputs.pPatch = std::make_unique<OutputFile>(options.patchOutPath, "patch file");
        }

        // The module is declared before the session and so is destroyed after it. The plug-in's
        // code has to stay loaded for as long as the session may call into it, so the two must not
        // be swapped.
        std::unique_ptr<PluginModule> pModule = loader(options.dllPath);
        HostSession session;
        session.create(pModule->getEntry());
        // Whether there is a chunk is judged by the option, not by the bytes, so an empty chunk
        // file is still offered to the plug-in instead of being silently skipped.
        if (options.command == HostOptions::Command::info)
            runInfo(options, session, options.chunkInPath.empty() ? nullptr : &chunk, out);
        else
            runRender(options, session, std::move(events), tempoMap,
                      options.chunkInPath.empty() ? nullptr : &chunk, frames, outputs, out);
        // Closed explicitly inside the try block, so an error while closing is still reported and
        // changes the exit code.
        session.close();
        return static_cast<int>(ExitCode::success);
    } catch (const std::exception& ex) {
        // By now the stack has unwound: the session, the module and the output files declared in
        // the try block are already destroyed when the message is written.
        return reportCommandFailure(ex, err);
    }
}

}  // namespace VstHost
