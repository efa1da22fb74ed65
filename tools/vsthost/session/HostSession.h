#pragma once

#include "platform/vst/VstAbi.h"
#include "vsthost/midi/EventScheduler.h"
#include "vsthost/midi/TempoMap.h"
#include "vsthost/session/BlockSizer.h"
#include "vsthost/session/SignalStats.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace VstHost {

// A call of the plug-in to the host that the host keeps for its report.
struct HostCallRecord
{
    enum class Kind
    {
        automate,
        beginEdit,
        endEdit,
        updateDisplay,
        sizeWindow,
        ioChanged
    };
    Kind kind;
    std::int32_t index;
    std::intptr_t value;
    float opt;
};

const char* kindName(HostCallRecord::Kind kind);

// How many of the calls are of one kind.
std::size_t countHostCalls(const std::vector<HostCallRecord>& calls, HostCallRecord::Kind kind);

// The first `most` calls, one a line ("  automate 0 0.5", "  beginEdit 0", "  sizeWindow 400x120"),
// then how many more there were.
void printHostCallRows(const std::vector<HostCallRecord>& calls, std::size_t most, std::ostream& out);

// A call of the plug-in to the host that came from inside a host call which expects none: the
// plug-in was answering a query (names, texts, parameters, programs, chunks) or was being opened,
// and called back with a request rather than a question. Hosts that are half-way through their
// own work then (filling a name table) can fail.
struct ReentrantCall
{
    std::int32_t callbackOpcode;  // the plug-in's call (audioMaster...)
    std::int32_t hostOpcode;      // the host's call it came from (eff...; -1 setParameter, -2 getParameter)
};

std::string describe(const ReentrantCall& call);

struct RenderReport
{
    SignalStats left;
    SignalStats right;
    std::int64_t blocks = 0;
    std::int64_t events = 0;
    std::int32_t smallestBlock = 0;
    std::int32_t largestBlock = 0;
};

// One plug-in instance driven as a DAW drives it: created through its entry with this host's
// callback, opened, configured, fed events and called for audio block by block, then closed. The
// callback answers the interface version (2400), the time information (tempo, position, transport),
// the process level (realtime inside the audio calls, user outside), and records automation, edit
// gestures, display updates and window sizes. Portable: the loading of the module is the caller's.
class HostSession
{
public:
    HostSession();
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    static AudioMasterCallback getCallback();

    // Calls the entry with this host's callback and opens the effect. Throws HostError when the
    // entry returns no effect or a record without the interface's magic.
    void create(VstPluginEntry entry);
    AEffect* getEffect() const { return _pEffect; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    // A text the plug-in writes into a host buffer, cut at the buffer's end if it overruns its field.
    std::string getText(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);

    // effSetSampleRate and effSetBlockSize, in that order.
    void configure(double sampleRate, std::int32_t maxBlockSize);
    void setTempoMap(const TempoMap& tempoMap) { _tempoMap = tempoMap; }
    // A parameter by index ("3") or by name (case-insensitive); -1 when there is none.
    std::int32_t findParameter(const std::string& key);
    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index);
    void setProgram(std::int32_t program);
    std::int32_t getProgram() { return static_cast<std::int32_t>(dispatch(effGetProgram)); }
    std::vector<std::uint8_t> getChunk();
    bool setChunk(const std::vector<std::uint8_t>& bytes);

    // Resumes, starts processing, renders `frames` frames in blocks from `sizer` with the events of
    // `scheduler`, hands each block's two channels to `sink`, then stops and suspends.
    RenderReport render(std::int64_t frames, BlockSizer& sizer, EventScheduler& scheduler,
                        const std::function<void(const float*, const float*, std::int32_t)>& sink);
    // One processReplacing call, answering the process level as realtime while it runs.
    void processBlock(float** inputs, float** outputs, std::int32_t frames);

    // Asked, on the thread the plug-in calls from, when the plug-in asks for its editor window to be
    // resized (audioMasterSizeWindow); its answer goes back. Without one the host says yes and only
    // records the request.
    void setSizeWindowHandler(std::function<bool(int width, int height)> handler)
    {
        _sizeWindowHandler = std::move(handler);
    }

    // effClose; the session forgets the effect.
    void close();

    // Safe to read only while no other thread calls the plug-in.
    const std::vector<HostCallRecord>& getHostCalls() const { return _hostCalls; }
    // The re-entrant calls of every session of the process since the last take, in order.
    static std::vector<ReentrantCall> takeReentrantCalls();
    std::int64_t getTimeRequests() const { return _timeRequests.load(); }

private:
    static VstIntPtr s_callback(AEffect* pEffect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt);
    VstIntPtr onCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void updateTime(std::int64_t position, bool bTransportChanged);

    AEffect* _pEffect = nullptr;
    double _sampleRate = 44100.0;
    std::int32_t _maxBlockSize = 1024;
    bool _bPlaying = false;
    TempoMap _tempoMap;
    VstTimeInfo _time{};
    // The plug-in may call back from any thread the host calls it on (a validator drives it from
    // two).
    std::mutex _hostCallsMutex;
    std::vector<HostCallRecord> _hostCalls;
    std::atomic<std::int64_t> _timeRequests{0};
    std::vector<std::uint8_t> _chunkBytes;
    std::function<bool(int, int)> _sizeWindowHandler;
};

}  // namespace VstHost
