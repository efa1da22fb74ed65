#pragma once

#include "platform/vst/VstAbi.h"

class AEffEditor;

// The plug-in side of the VST 2.4 interface: owns the `AEffect` record handed
// to the host and turns the record's C entries and the dispatcher's opcodes
// into virtual calls. The base handles the calls every plug-in version knows;
// `AudioEffectX` adds the later ones.
//
// The object lives until the host's effClose, which closes it and deletes it
// through its virtual destructor, so a plug-in is always created with new (or a
// class-specific operator new). The editor handed to `setEditor` stays owned by
// the plug-in.
class AudioEffect
{
public:
    AudioEffect(AudioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The object behind a record made by this class; null for a null record.
    static AudioEffect* fromAEffect(AEffect* pEffect);

    // Every host call through the record's dispatcher lands here.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // Host calls, overridden by the plug-in.
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float sampleRate) { _sampleRate = sampleRate; }
    virtual void setBlockSize(VstInt32 blockSize) { _blockSize = blockSize; }
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {}
    virtual void setParameter(VstInt32 index, float value) {}
    virtual float getParameter(VstInt32 index) { return 0.0f; }
    // Sets the parameter and tells the host, as an edit in the plug-in's own
    // window does.
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual VstInt32 getProgram() { return _curProgram; }
    virtual void setProgram(VstInt32 program) { _curProgram = program; }
    virtual void setProgramName(char* name) {}
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual void getParameterLabel(VstInt32 index, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32 index, char* text) { text[0] = 0; }
    // Hands the host the state; the data stays valid until the next call or the
    // plug-in's end.
    virtual VstInt32 getChunk(void** data, bool isPreset) { return 0; }
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) { return 0; }
    virtual VstInt32 getVendorVersion() { return 1; }

    // The record's settings.
    AEffect* getAeffect() { return &_effect; }
    void setUniqueID(VstInt32 id) { _effect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs) { _effect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { _effect.numOutputs = outputs; }
    void setNumPrograms(VstInt32 programs);
    void setNumParams(VstInt32 params);
    void programsAreChunks(bool bState) { setFlag(effFlagsProgramChunks, bState); }
    // Not owned; a non-null editor sets the record's editor flag.
    void setEditor(AEffEditor* pEditor);

    float getSampleRate() const { return _sampleRate; }
    VstInt32 getBlockSize() const { return _blockSize; }
    VstInt32 getNumPrograms() const { return _numPrograms; }
    VstInt32 getCurProgram() const { return _curProgram; }
    void setCurProgram(VstInt32 program) { _curProgram = program; }

    // Calls to the host; every one answers 0 when there is no host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    VstInt32 getMasterVersion();

protected:
    void setFlag(VstInt32 flag, bool bState);
    // Whether the call reads from or writes into memory the host passes in `ptr`.
    static bool needsHostMemory(VstInt32 opcode);

    AEffect _effect;
    AudioMasterCallback _audioMaster;
    AEffEditor* _pEditor = nullptr;
    float _sampleRate = 44100.0f;
    VstInt32 _blockSize = 1024;
    VstInt32 _numPrograms;
    VstInt32 _numParams;
    VstInt32 _curProgram = 0;

private:
    static VstIntPtr s_dispatch(AEffect* pEffect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt);
    static void s_process(AEffect* pEffect, float** inputs, float** outputs, VstInt32 sampleFrames);
    static void s_processReplacing(AEffect* pEffect, float** inputs, float** outputs, VstInt32 sampleFrames);
    static void s_processDoubleReplacing(AEffect* pEffect, double** inputs, double** outputs,
                                         VstInt32 sampleFrames);
    static void s_setParameter(AEffect* pEffect, VstInt32 index, float value);
    static float s_getParameter(AEffect* pEffect, VstInt32 index);
};
