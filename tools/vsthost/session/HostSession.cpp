/*
 * Drives one plug-in through its effect record and answers the calls it makes back. create()
 * stores the session's address in the record, where the static callback finds it again; before
 * that the callback falls back on s_pCreating. Host calls that expect no call back set a
 * per-thread marker, and requests arriving while it is set go to a list shared by the whole
 * process. Rendering refreshes the time record before each block, so a time query sees that
 * block's position. create() has to succeed before any call that goes through the effect pointer.
 */
#include "vsthost/session/HostSession.h"

#include "vsthost/HostError.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace VstHost {

namespace {

// The session whose plug-in is being created: its callback may come before the host could tie the
// record to the session (during the entry call, or with a null record).
HostSession* s_pCreating = nullptr;

// Set on the thread that is inside processReplacing: the process level is realtime there only.
thread_local bool t_bInProcess = false;

// The host call this thread is inside of that expects no call back from the plug-in, or none.
constexpr std::int32_t s_noQuietCall = -1000;
// setParameter and getParameter are entries of the effect record, not dispatcher opcodes. Negative
// values keep them apart from the opcodes, which start at 0 with effOpen.
constexpr std::int32_t s_setParameterCall = -1;
constexpr std::int32_t s_getParameterCall = -2;
// Does not start at 0, since that is effOpen. It is kept per thread, so a query on one thread does
// not make a callback on another look re-entrant.
thread_local std::int32_t t_quietCall = s_noQuietCall;

// The list is shared by the sessions and filled on whichever thread the plug-in calls from, so the
// mutex is held for each access.
std::mutex s_reentrantMutex;
std::vector<ReentrantCall> s_reentrantCalls;

// Opening, the queries hosts make while they fill their own tables, and the chunk calls: a
// plug-in answers them without calling back. (A program switch may tell the host of the
// parameters it changed.)
bool expectsNoCallBack(VstInt32 opcode)
{
    // An opcode that is not listed leaves the marker as it is, so requests made during
    // effSetSampleRate or effProcessEvents are not noted as re-entrant unless an outer quiet call
    // is running.
    switch (opcode) {
    case effOpen:
    case effGetProgram:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effGetChunk:
    case effSetChunk:
    case effCanBeAutomated:
    case effString2Parameter:
    case effGetProgramNameIndexed:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetPlugCategory:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effGetVendorVersion:
    case effCanDo:
    case effGetParameterProperties:
    case effGetVstVersion:
        return true;
    default:
        return false;
    }
}

// Questions a plug-in may ask at any time: they change nothing in the host.
bool isQuestion(VstInt32 opcode)
{
    // An opcode that is not listed counts as a request, so an unknown one made during a quiet call
    // is noted too.
    switch (opcode) {
    case audioMasterVersion:
    case audioMasterCurrentId:
    case audioMasterGetTime:
    case audioMasterGetSampleRate:
    case audioMasterGetBlockSize:
    case audioMasterGetCurrentProcessLevel:
    case audioMasterGetAutomationState:
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
    case audioMasterGetVendorVersion:
    case audioMasterCanDo:
    case audioMasterGetLanguage:
        return true;
    default:
        return false;
    }
}

// Marks the thread as inside a host call for as long as it lives; nested calls restore the outer.
class QuietCall
{
public:
    // The old marker is saved before it is overwritten. A getParameter made while effOpen runs
    // sets -2 and puts 0 back at its end, also when an exception leaves the scope.
    explicit QuietCall(std::int32_t call) : _previous(t_quietCall) { t_quietCall = call; }
    ~QuietCall() { t_quietCall = _previous; }
    QuietCall(const QuietCall&) = delete;
    QuietCall& operator=(const QuietCall&) = delete;

private:
    std::int32_t _previous;
};

// The capacity includes the terminator. strncpy writes no zero when the text fills the space, so
// the last byte is set separately; it also pads short texts with zeros, so the target must really
// hold that many bytes.
void copyText(void* ptr, const char* text, size_t capacity)
{
    if (!ptr)
        return;
    std::strncpy(static_cast<char*>(ptr), text, capacity - 1);
    static_cast<char*>(ptr)[capacity - 1] = 0;
}

}  // namespace

const char* kindName(HostCallRecord::Kind kind)
{
    switch (kind) {
    case HostCallRecord::Kind::automate:
        return "automate";
    case HostCallRecord::Kind::beginEdit:
        return "beginEdit";
    case HostCallRecord::Kind::endEdit:
        return "endEdit";
    case HostCallRecord::Kind::updateDisplay:
        return "updateDisplay";
    case HostCallRecord::Kind::sizeWindow:
        return "sizeWindow";
    case HostCallRecord::Kind::ioChanged:
        return "ioChanged";
    }
    return "?";
}

std::size_t countHostCalls(const std::vector<HostCallRecord>& calls, HostCallRecord::Kind kind)
{
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const HostCallRecord& r) { return r.kind == kind; }));
}

void printHostCallRows(const std::vector<HostCallRecord>& calls, std::size_t most, std::ostream& out)
{
    using Kind = HostCallRecord::Kind;
    // With five calls and a limit of three, three rows are printed, followed by "... and 2 more".
    const std::size_t shown = std::min(calls.size(), most);
    for (std::size_t i = 0; i < shown; ++i) {
        const HostCallRecord& r = calls[i];
        out << "  " << kindName(r.kind);
        if (r.kind == Kind::automate) {
            char value[32];
            // Formatted apart from the stream, so the caller's precision settings do not matter: a
            // third prints as 0.333333.
            std::snprintf(value, sizeof value, "%.6g", r.opt);
            out << " " << r.index << " " << value;
        } else if (r.kind == Kind::beginEdit || r.kind == Kind::endEdit) {
            out << " " << r.index;
        } else if (r.kind == Kind::sizeWindow) {
            out << " " << r.index << "x" << r.value;
        }
        out << "\n";
    }
    if (calls.size() > shown)
        out << "  ... and " << calls.size() - shown << " more\n";
}

// A record of audioMasterAutomate and effGetChunk reads "automate inside effGetChunk". Opcodes
// without a name here are given by number.
std::string describe(const ReentrantCall& call)
{
    auto callbackName = [](std::int32_t opcode) -> std::string {
        switch (opcode) {
        case audioMasterAutomate:
            return "automate";
        case audioMasterUpdateDisplay:
            return "updateDisplay";
        case audioMasterBeginEdit:
            return "beginEdit";
        case audioMasterEndEdit:
            return "endEdit";
        case audioMasterSizeWindow:
            return "sizeWindow";
        case audioMasterIOChanged:
            return "ioChanged";
        default:
            return "host opcode " + std::to_string(opcode);
        }
    };
    auto hostName = [](std::int32_t opcode) -> std::string {
        switch (opcode) {
        case s_setParameterCall:
            return "setParameter";
        case s_getParameterCall:
            return "getParameter";
        case effOpen:
            return "effOpen";
        case effGetProgram:
            return "effGetProgram";
        case effGetProgramName:
            return "effGetProgramName";
        case effGetProgramNameIndexed:
            return "effGetProgramNameIndexed";
        case effGetChunk:
            return "effGetChunk";
        case effSetChunk:
            return "effSetChunk";
        default:
            return "dispatcher opcode " + std::to_string(opcode);
        }
    };
    return callbackName(call.callbackOpcode) + " inside " + hostName(call.hostOpcode);
}

std::vector<ReentrantCall> HostSession::takeReentrantCalls()
{
    // List and replacement are swapped under the lock, so a call noted at the same moment lands in
    // this take or the next, not in both.
    std::lock_guard<std::mutex> lock(s_reentrantMutex);
    return std::exchange(s_reentrantCalls, {});
}

HostSession::HostSession()
{
    // Fills the time record from the default rate, stopped at position 0, because a plug-in may
    // ask for the time before configure() runs.
    updateTime(0, false);
}

HostSession::~HostSession()
{
    // The plug-in is closed while the session is still whole, since effClose may call back into
    // it. s_pCreating is cleared only if it still points here; a later create() may have set it to
    // another session.
    close();
    if (s_pCreating == this)
        s_pCreating = nullptr;
}

AudioMasterCallback HostSession::getCallback()
{
    return &s_callback;
}

void HostSession::create(VstPluginEntry entry)
{
    // Set before the entry call, in which plug-ins commonly ask for the host's version while no
    // record exists yet. It stays set afterwards, so a callback with a null record goes to the
    // session that called create() last.
    s_pCreating = this;
    AEffect* pEffect = entry(&s_callback);
    if (!pEffect)
        throw HostError(ExitCode::nullEffect, "the plug-in's entry returned no effect");
    // The magic is checked before any other field of the record is used.
    if (pEffect->magic != kEffectMagic)
        throw HostError(ExitCode::wrongMagic, "the plug-in's record does not start with the magic 'VstP'");
    if (!pEffect->dispatcher)
        throw HostError(ExitCode::wrongMagic, "the plug-in's record has no dispatcher");
    // Stored only after the checks, so when a first create() throws, close() finds no effect and
    // does nothing. The session's address must be in resvd1 before effOpen, during which the
    // plug-in may call back with its record.
    _pEffect = pEffect;
    _pEffect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    dispatch(effOpen);
}

void HostSession::close()
{
    // A second close does nothing, such as the destructor's after an explicit one. After effClose
    // the record is not touched again, because the plug-in may have freed it.
    if (!_pEffect)
        return;
    dispatch(effClose);
    _pEffect = nullptr;
}

VstIntPtr HostSession::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Only the listed opcodes get a marker, which carries the opcode itself so that a re-entrant
    // call can later be reported with the host call it came from.
    if (!expectsNoCallBack(opcode))
        return _pEffect->dispatcher(_pEffect, opcode, index, value, ptr, opt);
    QuietCall quiet(opcode);
    return _pEffect->dispatcher(_pEffect, opcode, index, value, ptr, opt);
}

std::string HostSession::getText(VstInt32 opcode, VstInt32 index, VstIntPtr value)
{
    // Far larger than any field, so a plug-in that overruns its field writes into our slack.
    char buffer[1024] = {};
    dispatch(opcode, index, value, buffer);
    // A plug-in that writes nothing leaves the zeroed buffer and gives an empty text; one that
    // fills it without a terminator is stopped here, before the string is built.
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

void HostSession::configure(double sampleRate, std::int32_t maxBlockSize)
{
    // The session's own values change first, so a plug-in that asks for rate, block size or time
    // while it handles the two opcodes already gets the new ones.
    _sampleRate = sampleRate;
    _maxBlockSize = maxBlockSize;
    updateTime(0, false);
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, maxBlockSize);
}

std::int32_t HostSession::findParameter(const std::string& key)
{
    // An all-digit key is taken as an index and not tried as a name. With ten parameters "9" gives
    // 9 and "10" gives -1; more than nine digits give -1 without being converted. The empty key is
    // excluded by hand, because all_of holds for it.
    if (!key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        long long index = key.size() > 9 ? -1 : std::stoll(key);
        return index < _pEffect->numParams ? static_cast<std::int32_t>(index) : -1;
    }
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (std::int32_t i = 0; i < _pEffect->numParams; ++i)
        if (lower(getText(effGetParamName, i)) == lower(key))
            return i;
    return -1;
}

void HostSession::setParameter(std::int32_t index, float value)
{
    // This call bypasses dispatch(), so it sets its own marker. A plug-in that answers with
    // audioMasterAutomate is then noted as re-entrant.
    QuietCall quiet(s_setParameterCall);
    _pEffect->setParameter(_pEffect, index, value);
}

float HostSession::getParameter(std::int32_t index)
{
    QuietCall quiet(s_getParameterCall);
    return _pEffect->getParameter(_pEffect, index);
}

void HostSession::setProgram(std::int32_t program)
{
    // The switch is bracketed by its begin and end calls. The number is passed on unchecked, so
    // the caller keeps it within the plug-in's program count.
    dispatch(effBeginSetProgram);
    dispatch(effSetProgram, 0, program);
    dispatch(effEndSetProgram);
}

std::vector<std::uint8_t> HostSession::getChunk()
{
    void* pData = nullptr;
    // Index 0 asks for the whole bank. The plug-in puts the address of its own memory into pData
    // and returns the size; the bytes are copied because that memory stays the plug-in's. No data
    // gives an empty vector.
    VstIntPtr size = dispatch(effGetChunk, 0, 0, &pData);
    if (size <= 0 || !pData)
        return {};
    const auto* p = static_cast<const std::uint8_t*>(pData);
    return std::vector<std::uint8_t>(p, p + size);
}

bool HostSession::setChunk(const std::vector<std::uint8_t>& bytes)
{
    // The plug-in may keep reading the data during the call only; a copy of our own keeps it alive
    // and writable whatever the plug-in does with it.
    _chunkBytes = bytes;
    // The extra byte keeps data() from being null for an empty chunk. It is not counted in the
    // size passed: three bytes make a buffer of four, announced as three.
    _chunkBytes.push_back(0);
    return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), _chunkBytes.data()) != 0;
}

void HostSession::updateTime(std::int64_t position, bool bTransportChanged)
{
    // At 44100 Hz and a steady 120 bpm, position 110250 is 2.5 seconds or 5 quarters, and the bar
    // of four quarters it lies in starts at 4.
    double seconds = static_cast<double>(position) / _sampleRate;
    double quarters = _tempoMap.quarterNotesAtSeconds(seconds);
    // The record is rebuilt in place, since the plug-in is given its address. Starting from zero
    // drops the old flags, so the transport-changed flag lasts for one update.
    _time = VstTimeInfo{};
    _time.samplePos = static_cast<double>(position);
    _time.sampleRate = _sampleRate;
    _time.nanoSeconds = seconds * 1e9;
    _time.ppqPos = quarters;
    _time.tempo = _tempoMap.bpmAtSeconds(seconds);
    _time.barStartPos = std::floor(quarters / 4.0) * 4.0;
    _time.timeSigNumerator = 4;
    _time.timeSigDenominator = 4;
    _time.flags = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    if (_bPlaying)
        _time.flags |= kVstTransportPlaying;
    if (bTransportChanged)
        _time.flags |= kVstTransportChanged;
}

RenderReport HostSession::render(std::int64_t frames, BlockSizer& sizer, EventScheduler& scheduler,
                                 const std::function<void(const float*, const float*, std::int32_t)>& sink)
{
    if (!_pEffect->processReplacing)
        throw HostError(ExitCode::failure, "the plug-in offers no processReplacing entry");
    RenderReport report;
    // The sizer returns no length above its maximum, so buffers of this size hold every block.
    const std::int32_t maxBlock = sizer.getMaximum();
    const std::int32_t inputs = std::max<std::int32_t>(0, _pEffect->numInputs);
    const std::int32_t outputs = std::max<std::int32_t>(0, _pEffect->numOutputs);
    std::vector<std::vector<float>> inputBuffers(inputs, std::vector<float>(maxBlock, 0.0f));
    // At least two buffers exist, so a plug-in without outputs yields silence. With one output the
    // left channel is handed out as the right one too; outputs past the second are rendered but
    // not passed on.
    std::vector<std::vector<float>> outputBuffers(std::max(outputs, 2), std::vector<float>(maxBlock, 0.0f));
    std::vector<float*> inputPointers, outputPointers;
    for (auto& b : inputBuffers)
        inputPointers.push_back(b.data());
    for (auto& b : outputBuffers)
        outputPointers.push_back(b.data());
    float* pRight = outputs >= 2 ? outputBuffers[1].data() : outputBuffers[0].data();

    // The plug-in is resumed before processing starts; the end of the render undoes the two in
    // reverse order.
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    _bPlaying = true;
    std::int64_t position = 0;
    while (position < frames) {
        // The last block is cut to what is left: 1000 frames in fixed blocks of 512 give 512 and
        // 488.
        std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(sizer.next(), frames - position));
        updateTime(position, position == 0);
        // Events go to the plug-in before the audio call for the same frames, since it applies
        // them to the block that follows.
        VstEvents* pEvents = scheduler.takeBlock(position, n);
        report.events += pEvents->numEvents;
        if (pEvents->numEvents > 0)
            dispatch(effProcessEvents, 0, 0, pEvents);
        // Cleared for each block, so a channel the plug-in does not write is silent instead of
        // repeating the previous block.
        for (auto& b : outputBuffers)
            std::fill(b.begin(), b.begin() + n, 0.0f);
        processBlock(inputPointers.data(), outputPointers.data(), n);
        report.left.add(outputBuffers[0].data(), n);
        report.right.add(pRight, n);
        sink(outputBuffers[0].data(), pRight, n);
        // The first block sets the minimum; the initial 0 would otherwise win every comparison.
        report.smallestBlock = report.blocks == 0 ? n : std::min(report.smallestBlock, n);
        report.largestBlock = std::max(report.largestBlock, n);
        ++report.blocks;
        position += n;
    }
    // Cleared before the time is updated, so a plug-in that asks during effStopProcess sees a
    // stopped transport at the end position.
    _bPlaying = false;
    updateTime(position, false);
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    return report;
}

void HostSession::processBlock(float** inputs, float** outputs, std::int32_t frames)
{
    // The flag belongs to the calling thread, so a query from another thread at the same moment is
    // still answered as user level.
    t_bInProcess = true;
    _pEffect->processReplacing(_pEffect, inputs, outputs, frames);
    t_bInProcess = false;
}

VstIntPtr HostSession::s_callback(AEffect* pEffect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt)
{
    // A record that does not carry a session yet is treated like a null one.
    HostSession* pSession =
        pEffect && pEffect->resvd1 ? reinterpret_cast<HostSession*>(pEffect->resvd1) : s_pCreating;
    // With no session at all the version is still answered, because a plug-in may refuse to load
    // on 0.
    if (!pSession)
        return opcode == audioMasterVersion ? kVstVersion : 0;
    return pSession->onCallback(opcode, index, value, ptr, opt);
}

VstIntPtr HostSession::onCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    using Kind = HostCallRecord::Kind;
    // Noting the call does not stop it: it is still recorded and answered below as usual.
    if (t_quietCall != s_noQuietCall && !isQuestion(opcode)) {
        std::lock_guard<std::mutex> lock(s_reentrantMutex);
        s_reentrantCalls.push_back({opcode, t_quietCall});
    }
    auto record = [this](Kind kind, VstInt32 index, VstIntPtr value, float opt) {
        std::lock_guard<std::mutex> lock(_hostCallsMutex);
        _hostCalls.push_back({kind, index, value, opt});
    };
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterAutomate:
        record(Kind::automate, index, value, opt);
        return 0;
    case audioMasterBeginEdit:
        record(Kind::beginEdit, index, value, opt);
        return 1;
    case audioMasterEndEdit:
        record(Kind::endEdit, index, value, opt);
        return 1;
    case audioMasterUpdateDisplay:
        record(Kind::updateDisplay, index, value, opt);
        return 1;
    case audioMasterSizeWindow:
        record(Kind::sizeWindow, index, value, opt);
        // For this opcode index is the width and value the height. The request is recorded first,
        // so it appears in the report even when the handler refuses it.
        return !_sizeWindowHandler || _sizeWindowHandler(index, static_cast<int>(value)) ? 1 : 0;
    case audioMasterIOChanged:
        record(Kind::ioChanged, index, value, opt);
        return 1;
    case audioMasterGetTime:
        // Counted atomically, since queries may come from several threads. The address handed out
        // stays the same for the session's life.
        ++_timeRequests;
        return reinterpret_cast<VstIntPtr>(&_time);
    case audioMasterGetCurrentProcessLevel:
        return t_bInProcess ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(_sampleRate);
    case audioMasterGetBlockSize:
        return _maxBlockSize;
    case audioMasterGetVendorString:
        copyText(ptr, "Solvane FM developers", kVstMaxVendorStrLen);
        return ptr ? 1 : 0;
    case audioMasterGetProductString:
        copyText(ptr, "vsthost", kVstMaxProductStrLen);
        return ptr ? 1 : 0;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterGetLanguage:
        return 1;  // English
    case audioMasterGetAutomationState:
        return 1;  // off
    case audioMasterCanDo: {
        if (!ptr)
            return 0;
        const char* text = static_cast<const char*>(ptr);
        // The match is exact and case-sensitive. Any other text gets 0, which in this interface
        // means "don't know" rather than "no".
        for (const char* can : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "sizeWindow"})
            if (std::strcmp(text, can) == 0)
                return 1;
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace VstHost
