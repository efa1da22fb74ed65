#pragma once

#include "platform/vst/AudioEffect.h"

// The VST 2.4 plug-in base: events, pins, capabilities, parameter properties,
// process start and stop, named programs, and the host calls of the later
// interface versions (time information, process level, edit gestures, window
// size, display updates).
class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(AudioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Host calls, overridden by the plug-in.
    virtual VstInt32 processEvents(VstEvents* events) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 index) { return true; }
    virtual bool string2parameter(VstInt32 index, char* text) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) { return false; }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    // Synth when the record says so, else unknown.
    virtual VstPlugCategory getPlugCategory();
    virtual bool setBypass(bool bOnOff) { return false; }
    virtual bool getEffectName(char* name) { return false; }
    virtual bool getVendorString(char* text) { return false; }
    virtual bool getProductString(char* text) { return false; }
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) { return 0; }
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(char* text) { return 0; }
    // 0 the host's default, 1 no tail, else the tail length in frames.
    virtual VstInt32 getTailSize() { return 0; }
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) { return false; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32 precision) { return false; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    virtual VstInt32 setTotalSampleToProcess(VstInt32 value) { return value; }

    // The record's settings of this interface version.
    void isSynth(bool bState = true) { setFlag(effFlagsIsSynth, bState); }

    // Calls to the host; each answers null, 0 or false when there is no host
    // callback. The host's time information at the current block, with at least
    // the fields `filter` asks for (VstTimeInfoFlags); null when the host has
    // none.
    VstTimeInfo* getTimeInfo(VstInt32 filter);
    // VstProcessLevel of the calling thread as the host sees it.
    VstInt32 getCurrentProcessLevel();
    bool beginEdit(VstInt32 index);
    bool endEdit(VstInt32 index);
    bool sizeWindow(VstInt32 width, VstInt32 height);
    bool updateDisplay();
    bool ioChanged();
};
