#pragma once

#include "platform/vst/AudioEffectX.h"
#include "plugin/BlockServer.h"
#include "plugin/HostPatchCalls.h"
#include "plugin/ParamChangeListener.h"
#include "plugin/SplitBlockEvents.h"
#include "plugin/ThreadCheck.h"
#include "synth/Engine.h"
#include "synth/params/SynthParams.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class EditorObject;

// The plug-in object: the synth engine and the host-interface object at once. It lives from the
// host's creation of the plug-in to its close, owns the editor object, feeds the host's automation
// from editor edits and serves the host's calls. It is allocated 32-byte aligned: the engine holds
// vector state.
//
// Threads: processReplacing, processEvents and usually setParameter run on the host's audio
// thread; construction, destruction, the editor and most program and chunk calls on the host's GUI
// thread (the creating thread). isAsync tells the patch state which of the two a call came from.
class alignas(32) SynthPlugin : public Synth::Engine,
                               public AudioEffectX,
                               public ParamChangeListener,
                               public ThreadCheck
{
public:
    static constexpr const char* s_effectName = "Solvane FM";
    static constexpr const char* s_vendor = "Brindlecove";
    static constexpr VstInt32 s_uniqueId = vstFourCharCode("TQX7");
    // The host sees this many programs however far the library's scan got: the library's patches
    // (at most 255), then "Init" for numbers the library does not have (yet), and 255 "edit".
    static constexpr VstInt32 s_programCount = 256;
    static constexpr int s_firstScanWaitMs = 2000;
    static constexpr int s_voicesPerPart = 64;
    // The host rates the engine serves. Below the lowest the decimation filters have no room;
    // above the highest the engine's rate records would leave their ranges. A host that sets
    // another rate is refused with a log line and gets silence until it sets one of these.
    static constexpr float s_minSampleRate = 8000.0f;
    static constexpr float s_maxSampleRate = 1000000.0f;

    // What the platform does for the process as a whole: COM and OLE on each creating thread, the
    // editor object, and what the last live instance releases (the vectored handler, COM, the
    // log). The Windows entry fills it in before the first instance is made; elsewhere there is
    // nothing to do.
    struct ProcessHooks
    {
        void (*pInitialiseComOnThread)() = nullptr;
        void (*pLastInstanceGone)() = nullptr;
        // The editor object of each new instance, made on the creating thread; without it an
        // instance gets a WindowlessEditor.
        std::unique_ptr<EditorObject> (*pMakeEditor)(SynthPlugin& plugin) = nullptr;
    };
    // Hosts create and destroy instances on several threads at once. The count, the hooks and what
    // the first and the last instance do for the process all happen under this lock: the entry
    // holds it from its start-up work to the end of the construction (which counts itself under
    // it again), and a destruction holds it while it counts down and releases the process.
    static std::unique_lock<std::recursive_mutex> lockProcess();
    static void setProcessHooks(const ProcessHooks& hooks);
    // Live instances; the first of the process (count 0) empties the log.
    static std::int32_t getInstanceCount() { return s_instanceCount.load(std::memory_order_acquire); }

    // Takes over the plug-in's folder: the preferences file lives there and it becomes the root
    // folder of the patch library.
    SynthPlugin(AudioMasterCallback host, std::filesystem::path folder);
    ~SynthPlugin() override;

    // The host calls.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float sampleRate) override;
    void setBlockSize(VstInt32 blockSize) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    VstInt32 getProgram() override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool beginSetProgram() override { return true; }
    bool endSetProgram() override { return true; }
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 processEvents(VstEvents* events) override;
    VstInt32 startProcess() override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    VstInt32 canDo(char* text) override;
    // The calls of VendorCalls.h.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Any thread: the request is kept, and one display update for all the requests made meanwhile
    // is given at the next safe point (giveDeferredNotices).
    void updateHostDisplay() override;

protected:
    // ParamChangeListener: a value a program, a chunk or an init patch set from the editor's side.
    void displayUpdateDue() override { updateHostDisplay(); }

public:
    // ThreadCheck: false only on the creating thread while the host says it runs its user
    // interface (1) or an offline pass (4).
    bool isAsync() override;

    std::int32_t getInstanceNumber() const { return _instanceNumber; }
    EditorObject& getEditorObject() { return *_pEditor; }
    const Synth::BlockServer& getBlockServer() const { return _blocks; }
    const Synth::ProgramWindow& getProgramWindow() const { return _patchCalls.getProgramWindow(); }

    // Where the host entries' exception lines go: the process log (the plug-in's own log file).
    static void setLogStream(std::ostream* pLog) { s_pLog.store(pLog, std::memory_order_release); }

private:
    // One live instance of the process, counted from its construction to its destruction (also
    // when a later step of the plug-in's construction fails).
    class ProcessInstance
    {
    public:
        ProcessInstance();
        ~ProcessInstance();
        ProcessInstance(const ProcessInstance&) = delete;
        ProcessInstance& operator=(const ProcessInstance&) = delete;
        std::int32_t getNumber() const { return _number; }

    private:
        std::int32_t _number;
    };

    // What the host is told of one parameter by its name and property calls. It is taken from the
    // parameter tree once, at construction, and kept as text: the part blocks all show the first
    // part's records, and the first part need not live as long as the plug-in (the editor may
    // remove it).
    struct HostParamName
    {
        std::string groupName;
        std::string label;  // the group name, a blank and the parameter's name
        std::int16_t category = 0;
        std::int16_t count = 0;
        bool bDiscrete = false;
        bool bSwitch = false;
        std::pair<int, int> displayRange{0, 0};
    };
    static std::vector<HostParamName> namesOf(const std::vector<Synth::HostParamRecord>& records);

    void reconfigureEngine();
    // The safe points: the host's idle calls and the start of an audio block, where a host expects
    // the plug-in to call back. A call back from inside the host's name, parameter, program or
    // chunk queries, or from effOpen, can break a host half-way through its own work.
    void giveDeferredNotices();
    const HostParamName* findName(VstInt32 index) const;

    static std::ostream& log() { return *s_pLog.load(std::memory_order_acquire); }

    static std::atomic<std::int32_t> s_instanceCount;
    static ProcessHooks s_hooks;  // under lockProcess
    static std::atomic<std::ostream*> s_pLog;

    std::unique_ptr<EditorObject> _pEditor;
    std::vector<HostParamName> _synthNames;
    std::vector<HostParamName> _partNames;
    std::int32_t _hostParamCount;
    HostPatchCalls _patchCalls;
    std::int32_t _hostBlockSize = 0;
    float _hostSampleRate = 0.0f;
    // The engine runs at the rate and block size the host set last (the host's thread only).
    bool _bRateServed = false;
    Synth::BlockServer _blocks;
    Synth::SplitBlockEvents _splitEvents;
    std::atomic<bool> _bDisplayUpdateDue{false};
    ProcessInstance _instance;
    const std::int32_t _instanceNumber;
    const std::thread::id _creatingThread;
};
