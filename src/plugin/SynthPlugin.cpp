/*
 * Joins the synth engine to the host interface: host calls come in through the overrides, and the
 * constructor brings up the editor, preferences, patch library and parameter names in a fixed
 * order. Rate and block size are stored as the host sends them, and the engine is configured once
 * both are known. Audio blocks then pass through the block server, which calls back to render each
 * piece, with MIDI queued beforehand by processEvents. Program and chunk calls go on to the patch
 * calls object. Display updates are only flagged when requested and are given to the host later,
 * from idle calls or the start of a block.
 */
#include "plugin/SynthPlugin.h"

#include "common/ProcessLog.h"
#include "patch/state/PatchStateManager.h"
#include "plugin/HostEntryLog.h"
#include "plugin/HostText.h"
#include "plugin/VendorCalls.h"
#include "plugin/WindowlessEditor.h"
#include "synth/EditorNotifier.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

using Synth::guardHostEntryT;
using Synth::HostEntry;

namespace {

// The idle call of older hosts, retired by version 2.4 of the interface but still sent by some.
constexpr VstInt32 s_retiredIdleOpcode = 53;

}  // namespace

std::atomic<std::int32_t> SynthPlugin::s_instanceCount{0};
SynthPlugin::ProcessHooks SynthPlugin::s_hooks;
std::atomic<std::ostream*> SynthPlugin::s_pLog{&Solvane::ProcessLog::stream()};

namespace {

// Recursive because the thread that holds the lock around a construction takes it again in
// ProcessInstance and in the plug-in's constructor; a plain mutex would deadlock there.
std::recursive_mutex& processMutex()
{
    // Never destroyed: an instance the host destroys while the process ends still finds it.
    static std::recursive_mutex* const s_pMutex = new std::recursive_mutex;
    return *s_pMutex;
}

}  // namespace

std::unique_lock<std::recursive_mutex> SynthPlugin::lockProcess()
{
    return std::unique_lock<std::recursive_mutex>(processMutex());
}

void SynthPlugin::setProcessHooks(const ProcessHooks& hooks)
{
    auto lock = lockProcess();
    s_hooks = hooks;
}

SynthPlugin::ProcessInstance::ProcessInstance()
{
    auto lock = lockProcess();
    // fetch_add answers the count before this instance, so the number is 0 for the first one, and
    // again for one made after all the others are gone.
    _number = s_instanceCount.fetch_add(1, std::memory_order_acq_rel);
}

SynthPlugin::ProcessInstance::~ProcessInstance()
{
    auto lock = lockProcess();
    // fetch_sub answers the count before the decrement, so 1 means this was the last. The hook
    // runs with the lock still held, so no new instance can count itself while the process-wide
    // things are released.
    if (s_instanceCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && s_hooks.pLastInstanceGone != nullptr)
        s_hooks.pLastInstanceGone();
}

// Members are initialised in the order the class declares them, not in the order of this list.
// _instance must stay declared before _instanceNumber, which reads its number.
SynthPlugin::SynthPlugin(AudioMasterCallback host, std::filesystem::path folder)
    : Synth::Engine(2), AudioEffectX(host, 1, 1), ParamChangeListener(static_cast<AudioEffectX&>(*this)),
      _hostParamCount(getParams().getHostParamCount()),
      _patchCalls(static_cast<AudioEffect&>(*this), getPatchState(), static_cast<ThreadCheck&>(*this)),
      _instanceNumber(_instance.getNumber()), _creatingThread(std::this_thread::get_id())
{
    setNumParams(_hostParamCount);
    setNumInputs(0);
    setNumOutputs(2);
    setUniqueID(s_uniqueId);
    isSynth();

    // The hooks are copied under the lock and called from the copy, so a later setProcessHooks
    // does not change what this construction uses.
    ProcessHooks hooks;
    {
        auto lock = lockProcess();
        hooks = s_hooks;
    }
    // Comes before the editor is made on this same thread, so a hook that makes the editor already
    // finds COM initialised.
    if (hooks.pInitialiseComOnThread != nullptr)
        hooks.pInitialiseComOnThread();

    if (hooks.pMakeEditor != nullptr)
        _pEditor = hooks.pMakeEditor(*this);
    else
        _pEditor = std::make_unique<WindowlessEditor>(this, getPatchState().getSettings());
    // The base gets a plain pointer; ownership stays with _pEditor, and the destructor has to take
    // the pointer back before the editor goes.
    setEditor(_pEditor.get());

    GlobalPrefs& prefs = _pEditor->getPrefs();
    prefs.setFilePath(folder / GlobalPrefs::s_fileName);
    prefs.read();

    // The folder is moved away here, so the preferences path above has to be built first.
    getPatchState().setLibraryRoot(std::move(folder));

    // Hosts often read the program names only once, so the library's first look at its folders
    // (the plug-in's own folder, a first look at the patch folder) is waited for, briefly. The
    // count does not wait: it is fixed, and the host is told when the names change.
    getPatchState().startOnce({0, false});
    // The wait is bounded: after at most 2000 ms construction goes on, whether or not the scan has
    // finished.
    getPatchState().waitForScan(std::chrono::milliseconds(s_firstScanWaitMs));
    setNumPrograms(s_programCount);
    programsAreChunks(true);

    // The records point at live parameters and last only for this constructor; namesOf copies what
    // the host may ask for later. The listener is added after that, once the names are in place.
    std::vector<Synth::HostParamRecord> synthRecords;
    std::vector<Synth::HostParamRecord> partRecords;
    getParams().buildHostRegistry(synthRecords, partRecords);
    _synthNames = namesOf(synthRecords);
    _partNames = namesOf(partRecords);
    getParams().addListener(static_cast<ParamChangeListener*>(this));
}

SynthPlugin::~SynthPlugin()
{
    // The preferences belong to the editor object, so they are written while it still exists. The
    // editor is then destroyed here rather than with the members: _instance is declared after
    // _pEditor and so is destroyed before it, and the last-instance hook would otherwise run with
    // an editor still alive.
    _pEditor->getPrefs().write();
    setEditor(nullptr);
    _pEditor.reset();
}

bool SynthPlugin::isAsync()
{
    // Both conditions must hold for a call to count as synchronous. A host that reports any other
    // level, or none, makes even calls on the creating thread count as asynchronous.
    const VstInt32 level = getCurrentProcessLevel();
    const bool bHostUserThread = level == kVstProcessLevelUser || level == kVstProcessLevelOffline;
    return !(bHostUserThread && std::this_thread::get_id() == _creatingThread);
}

VstIntPtr SynthPlugin::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return guardHostEntryT(
        log(), _instanceNumber, HostEntry::Dispatcher,
        [&] {
            // The base handles the opcode first, so the notices and gesture ends below reach the
            // host only after the editor's own idle or close work is done.
            const VstIntPtr result = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
            if (opcode == effEditIdle || opcode == s_retiredIdleOpcode)
                giveDeferredNotices();
            // A drag the close cut short never sends its own end; the host hears it now, while it
            // still waits in its close (where hosts expect endEdit).
            if (opcode == effEditClose)
                endOpenGestures();
            return result;
        },
        opcode, index, static_cast<std::int64_t>(value), ptr, opt);
}

void SynthPlugin::suspend()
{
    // Both the engine and the host-interface base have a suspend, so the call names the one meant;
    // the interface's own version is not run.
    Synth::Engine::suspend();
}

void SynthPlugin::resume()
{
    Synth::Engine::resume();
    _blocks.dropCarried();
}

VstInt32 SynthPlugin::startProcess()
{
    Synth::Engine::resume();
    _blocks.rewind();
    return 0;
}

void SynthPlugin::setSampleRate(float sampleRate)
{
    // The host may send rate and block size in either order. With 44100 set and the block size
    // still 0 the rate is only stored; a following setBlockSize(512) then configures the engine
    // with both.
    _hostSampleRate = sampleRate;
    if (_hostBlockSize != 0)
        reconfigureEngine();
}

void SynthPlugin::setBlockSize(VstInt32 blockSize)
{
    _hostBlockSize = blockSize;
    if (_hostSampleRate != 0.0f)
        reconfigureEngine();
}

void SynthPlugin::reconfigureEngine()
{
    // Cleared first, so every early way out, including an exception from setup, leaves the rate
    // reported as not served.
    _bRateServed = false;
    // A size the engine cannot run at counts as not given yet.
    if (_hostBlockSize <= 0)
        return;
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // Both limits are inclusive: 8000 is served, 7999.9 is not.
    if (!(_hostSampleRate >= s_minSampleRate && _hostSampleRate <= s_maxSampleRate)) {
        // Silence rather than a rate the engine cannot serve: without buffers processing gives
        // silence until a served rate configures the engine again.
        const std::uint8_t state = getRunState();
        if (state == static_cast<std::uint8_t>(RunState::Suspended) ||
            state == static_cast<std::uint8_t>(RunState::Running))
            releaseBuffers();
        std::string message = "sample rate not served: ";
        Synth::LogFormat::appendFloat(message, _hostSampleRate);
        // Thrown after the buffers are released, so processing is already silent when the
        // exception leaves setSampleRate or setBlockSize.
        throw std::invalid_argument(message);
    }
    const int laneCount = getLaneCount();
    // The block server must be configured before setup, which takes the engine's block size from
    // it.
    _blocks.configure(_hostBlockSize, laneCount);
    _splitEvents.reserve(Synth::MidiEventQueue::s_reservedEvents);
    // The cast drops any fraction of the rate: 44100.5 runs the engine at 44100. The range check
    // above guarantees that the value fits an int.
    setup(static_cast<int>(_hostSampleRate), _blocks.getEngineBlock(), getChannelCount(), s_voicesPerPart);
    _bRateServed = true;
}

void SynthPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    guardHostEntryT(
        log(), _instanceNumber, HostEntry::ProcessReplacing,
        [&] {
            // Given before anything is rendered; this is the audio thread's safe point for calling
            // the host.
            giveDeferredNotices();
            bool bTransportStarted = false;
            // The host may answer with no time record; the engine then keeps the tempo it had and
            // no transport start is seen.
            if (const VstTimeInfo* pTime = getTimeInfo(kVstTempoValid)) {
                getParams().setHostTempo(pTime->tempo);
                const VstInt32 started = kVstTransportChanged | kVstTransportPlaying;
                // Both bits are needed, because the changed bit is also set when the transport
                // stops. With changed = 1 and playing = 2 the mask is 3: a stop gives 1 and is
                // ignored, while a start gives 3 whatever other flags are set.
                bTransportStarted = (pTime->flags & started) == started;
            }
            // Without buffers (before the host set the rate and the block size) the host gets
            // silence.
            const float* const* ppEngineOut = getRunState() >= 2 ? getOutputBuffers() : nullptr;
            _blocks.serve(outputs, ppEngineOut, getChannelCount(), sampleFrames,
                          [&](const Synth::BlockServer::Piece& piece) {
                              // In a split block the queue is held once, before the first piece,
                              // and release then runs before each piece is rendered. Unsplit
                              // blocks leave the queue as it is.
                              if (piece.bSplit) {
                                  if (piece.bFirst)
                                      _splitEvents.hold(getMidiQueue());
                                  _splitEvents.release(getMidiQueue(), piece, sampleFrames);
                              }
                              // The transport start goes with the first piece only, otherwise one
                              // start would be seen again at every piece of the same block.
                              render(piece.renderFrames, piece.bCarriedUsed,
                                     bTransportStarted && piece.bFirst);
                          });
        },
        sampleFrames);
}

void SynthPlugin::setParameter(VstInt32 index, float value)
{
    guardHostEntryT(
        log(), _instanceNumber, HostEntry::SetParameter,
        [&] {
            Synth::SynthParams::HostLookup lookup;
            // The editor gathers the host's changes for its tick even when they come on its own
            // thread: a host automating there would otherwise re-lay and repaint the editor at
            // every change, and its own window would never get to paint or take a click.
            if (ParameterBase* pParam = getParams().getHostParam(index))
                pParam->setNormalisedFromHost(value, true);
        },
        index, value);
}

float SynthPlugin::getParameter(VstInt32 index)
{
    return guardHostEntryT(
        log(), _instanceNumber, HostEntry::GetParameter,
        [&] {
            // The lookup object must outlive every use of the parameter pointer, here and in the
            // other calls that fetch a live parameter. An index without a parameter reads as 0.
            Synth::SynthParams::HostLookup lookup;
            const ParameterBase* pParam = getParams().getHostParam(index);
            return pParam != nullptr ? pParam->getNormValue() : 0.0f;
        },
        index);
}

void SynthPlugin::setParameterAutomated(VstInt32 index, float value)
{
    // Only reports the value to the host; the parameter itself is not set here.
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void SynthPlugin::getParameterDisplay(VstInt32 index, char* text)
{
    // The host's buffer always gets a terminated text: empty for a part that does not exist or an
    // index out of range.
    std::string display;
    {
        // The value text is copied into a local string inside this scope, so the host's buffer is
        // filled after the lookup has ended.
        Synth::SynthParams::HostLookup lookup;
        if (const ParameterBase* pParam = getParams().getHostParam(index))
            display = HostText::withoutLabelEscapes(pParam->getValueText(3));
    }
    HostText::copy(text, display, kVstMaxParamStrLen - 1);
}

std::vector<SynthPlugin::HostParamName>
SynthPlugin::namesOf(const std::vector<Synth::HostParamRecord>& records)
{
    std::vector<HostParamName> names;
    names.reserve(records.size());
    for (const Synth::HostParamRecord& r : records) {
        HostParamName& name = names.emplace_back();
        name.groupName = HostText::withoutLabelEscapes(r.groupName);
        name.label = name.groupName + ' ' + HostText::withoutLabelEscapes(r.pParam->getName());
        name.category = r.category;
        name.count = r.count;
        name.bDiscrete = r.pParam->isDiscrete();
        name.bSwitch = r.pParam->isSwitch();
        // Parameters that are not discrete keep the range 0 to 0, which getParameterProperties
        // does not pass on.
        if (name.bDiscrete)
            name.displayRange = r.pParam->getDisplayRange();
    }
    return names;
}

// Maps a host index to its stored names: synth parameters first, then the part blocks. With 100
// synth names and 50 part names, index 175 gives (175 - 100) % 50 = 25, the same entry as index
// 125.
const SynthPlugin::HostParamName* SynthPlugin::findName(VstInt32 index) const
{
    if (index < 0 || index >= _hostParamCount)
        return nullptr;
    const auto synthCount = static_cast<VstInt32>(_synthNames.size());
    if (index < synthCount)
        return &_synthNames[static_cast<std::size_t>(index)];
    // Also keeps the remainder below from dividing by zero.
    if (_partNames.empty())
        return nullptr;
    // Every part block shares the first part's records.
    return &_partNames[static_cast<std::size_t>(index - synthCount) % _partNames.size()];
}

void SynthPlugin::getParameterName(VstInt32 index, char* text)
{
    const HostParamName* pName = findName(index);
    HostText::copy(text, pName != nullptr ? std::string_view(pName->label) : std::string_view(), 32);
}

bool SynthPlugin::getParameterProperties(VstInt32 index, VstParameterProperties* properties)
{
    const HostParamName* pName = findName(index);
    if (pName == nullptr)
        return false;
    VstInt32 flags = kVstParameterSupportsDisplayIndex | kVstParameterSupportsDisplayCategory;
    if (pName->bDiscrete) {
        // The stored range is the first part's, taken at construction. The live parameter's range
        // replaces it where there is one; for a part that does not exist the stored one stands.
        std::pair<int, int> range = pName->displayRange;
        {
            Synth::SynthParams::HostLookup lookup;
            if (const ParameterBase* pLive = getParams().getHostParam(index))
                range = pLive->getDisplayRange();
        }
        properties->minInteger = range.first;
        properties->maxInteger = range.second;
        properties->stepInteger = 1;
        properties->largeStepInteger = 1;
        flags |= kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
    }
    if (pName->bSwitch)
        flags |= kVstParameterIsSwitch;
    properties->flags = flags;
    HostText::copy(properties->categoryLabel, pName->groupName, kVstMaxCategLabelLen - 1);
    HostText::copy(properties->label, pName->label, kVstMaxLabelLen - 1);
    properties->displayIndex = static_cast<VstInt16>(index);
    properties->category = pName->category;
    properties->numParametersInCategory = pName->count;
    return true;
}

VstInt32 SynthPlugin::getProgram()
{
    return _patchCalls.getProgram();
}

void SynthPlugin::setProgram(VstInt32 program)
{
    _patchCalls.setProgram(program);
}

void SynthPlugin::setProgramName(char* name)
{
    _patchCalls.setProgramName(name);
}

void SynthPlugin::getProgramName(char* name)
{
    _patchCalls.getProgramName(name);
}

// The category is ignored: there is one list of programs, addressed by index alone.
bool SynthPlugin::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    return _patchCalls.getProgramNameIndexed(index, text);
}

// isPreset is ignored here and in setChunk, so a host asking for a single program or for the whole
// bank gets the same data.
VstInt32 SynthPlugin::getChunk(void** data, bool isPreset)
{
    return _patchCalls.getChunk(data);
}

VstInt32 SynthPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    return _patchCalls.setChunk(data, byteSize);
}

bool SynthPlugin::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (index < 0 || index > 1)
        return false;
    properties->flags = kVstPinIsActive;
    // The two outputs form one stereo pair: the first pin carries the stereo flag and the speaker
    // arrangement for both, and the second is only marked active.
    if (index == 0) {
        HostText::copy(properties->label, "Stereo Out L", kVstMaxLabelLen - 1);
        properties->flags |= kVstPinIsStereo | kVstPinUseSpeaker;
        properties->arrangementType = kSpeakerArrStereo;
    } else {
        HostText::copy(properties->label, "Stereo Out R", kVstMaxLabelLen - 1);
    }
    return true;
}

VstInt32 SynthPlugin::processEvents(VstEvents* events)
{
    Synth::MidiEventQueue& queue = getMidiQueue();
    // The list runs past the record's two-entry array: it is walked through a pointer, never
    // indexed as that array.
    VstEvent* const* const pList = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* pEvent = pList[i];
        if (pEvent == nullptr || pEvent->type != kVstMidiType)
            continue;
        // Comes before the channel filter, so clock messages and program changes also count as
        // activity in the editor.
        if (Synth::EditorNotifier* pNotifier = getEditorNotifier())
            pNotifier->midiActivity();
        const auto* pMidi = reinterpret_cast<const VstMidiEvent*>(pEvent);
        // The cast matters where char is signed: a note-on byte 0x90 would read as -112 and fail
        // the range check below.
        const auto status = static_cast<std::uint8_t>(pMidi->midiData[0]);
        // Channel messages only, and program changes are the host's business.
        if (status < 0x80 || status > 0xEF || (status & 0xF0) == 0xC0)
            continue;
        // deltaFrames keeps the event's place within the coming block.
        queue.push({status, static_cast<std::uint8_t>(pMidi->midiData[1]),
                    static_cast<std::uint8_t>(pMidi->midiData[2]), pMidi->deltaFrames});
    }
    return 1;
}

bool SynthPlugin::getEffectName(char* name)
{
    HostText::copy(name, s_effectName, kVstMaxEffectNameLen - 1);
    return true;
}

bool SynthPlugin::getProductString(char* text)
{
    HostText::copy(text, s_effectName, kVstMaxEffectNameLen - 1);
    return true;
}

bool SynthPlugin::getVendorString(char* text)
{
    HostText::copy(text, s_vendor, kVstMaxVendorStrLen - 1);
    return true;
}

VstInt32 SynthPlugin::canDo(char* text)
{
    static constexpr std::string_view s_can[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                                 "receiveVstTimeInfo"};
    const std::string_view asked(text);
    // Only an exact match answers 1; any other text gets 0, which in this interface means "don't
    // know" rather than a firm no.
    return std::find(std::begin(s_can), std::end(s_can), asked) != std::end(s_can) ? 1 : 0;
}

VstIntPtr SynthPlugin::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (index == VendorCalls::s_rateServed)
        return _bRateServed ? VendorCalls::s_served : VendorCalls::s_notServed;
    if (index == VendorCalls::s_editorCaughtUp) {
        // Three outcomes: caught up, still catching up, or no answer, which covers both a missing
        // editor and one that cannot tell. The last gives 0.
        const std::optional<bool> caughtUp = _pEditor != nullptr ? _pEditor->hasCaughtUp() : std::nullopt;
        if (!caughtUp)
            return 0;
        return *caughtUp ? VendorCalls::s_caughtUp : VendorCalls::s_catchingUp;
    }
    return AudioEffectX::vendorSpecific(index, value, ptr, opt);
}

void SynthPlugin::updateHostDisplay()
{
    // Only sets a flag, so it does not call the host from whatever thread or query it was made in.
    // The release store pairs with the acquire in giveDeferredNotices.
    _bDisplayUpdateDue.store(true, std::memory_order_release);
}

void SynthPlugin::giveDeferredNotices()
{
    // Both are taken; requests made while the update is given are kept for the next safe point.
    bool bDue = getPatchState().takeProgramsChanged();
    // The plain load spares the exchange on blocks with nothing due. The exchange stands left of
    // the || so that it runs even when bDue is already true; otherwise the flag would stay set and
    // cause a second update. As idle calls and audio blocks may get here together, the exchange
    // also lets only one of them take a request.
    if (_bDisplayUpdateDue.load(std::memory_order_acquire))
        bDue = _bDisplayUpdateDue.exchange(false, std::memory_order_acq_rel) || bDue;
    if (bDue)
        updateDisplay();
}
