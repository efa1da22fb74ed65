/*
 * Turns the C function pointers of a plug-in record into virtual calls on the object that owns the
 * record, and carries calls the other way through the host's callback. The constructor fills the
 * record and stores the object's address in it; the static entries read that address back through
 * fromAEffect and forward, except the accumulating one, which does nothing. Opcodes take one step
 * more, through dispatcher, which unpacks index, value, ptr and opt for the matching virtual.
 * Program and parameter counts live both in the object and in the record, so their setters write
 * both.
 */
#include "platform/vst/AudioEffect.h"

#include "platform/vst/AEffEditor.h"

#include <cstring>

AudioEffect::AudioEffect(AudioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : _audioMaster(audioMaster), _numPrograms(numPrograms), _numParams(numParams)
{
    // Has to come before the assignments: a field not set below, such as uniqueID, then reads as
    // zero instead of leftover memory.
    std::memset(&_effect, 0, sizeof _effect);
    _effect.magic = kEffectMagic;
    _effect.dispatcher = &s_dispatch;
    _effect.process = &s_process;
    _effect.setParameter = &s_setParameter;
    _effect.getParameter = &s_getParameter;
    _effect.numPrograms = numPrograms;
    _effect.numParams = numParams;
    _effect.numInputs = 1;
    _effect.numOutputs = 2;
    _effect.flags = effFlagsCanReplacing;
    _effect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, so fromAEffect must cast back to exactly this type; a
    // derived class with several bases may start at another address.
    _effect.object = this;
    _effect.version = 1;
    _effect.processReplacing = &s_processReplacing;
    _effect.processDoubleReplacing = &s_processDoubleReplacing;
}

AudioEffect::~AudioEffect() = default;

AudioEffect* AudioEffect::fromAEffect(AEffect* pEffect)
{
    return pEffect ? static_cast<AudioEffect*>(pEffect->object) : nullptr;
}

// The host reads the count from the record, getNumPrograms from the member. No host call is made
// here, so the host is not told of a change.
void AudioEffect::setNumPrograms(VstInt32 programs)
{
    _numPrograms = programs;
    _effect.numPrograms = programs;
}

void AudioEffect::setNumParams(VstInt32 params)
{
    _numParams = params;
    _effect.numParams = params;
}

// Touches only the given bits: clearing the editor flag leaves effFlagsCanReplacing from the
// constructor as it was.
void AudioEffect::setFlag(VstInt32 flag, bool bState)
{
    if (bState)
        _effect.flags |= flag;
    else
        _effect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* pEditor)
{
    _pEditor = pEditor;
    setFlag(effFlagsHasEditor, pEditor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return _audioMaster ? _audioMaster(&_effect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion()
{
    VstInt32 version = static_cast<VstInt32>(callHost(audioMasterVersion));
    // Hosts from before the version call existed answer 0 and speak version 1.
    return version == 0 ? 1 : version;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    // Comes after setParameter, so a host that reads the parameter back during this callback meets
    // the plug-in's updated state.
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// Also lists opcodes that only AudioEffectX handles, because its dispatcher asks here before its
// own switch. effEditOpen is absent since openFromHost deals with a null parent itself. A new
// opcode whose handler uses ptr unchecked must be added.
bool AudioEffect::needsHostMemory(VstInt32 opcode)
{
    switch (opcode) {
    case effSetProgramName:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effEditGetRect:
    case effGetChunk:
    case effSetChunk:
    case effProcessEvents:
    case effString2Parameter:
    case effGetProgramNameIndexed:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effCanDo:
    case effGetParameterProperties:
        return true;
    default:
        return false;
    }
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // A call that writes into or reads from the host's memory needs it; a host that passes none
    // gets "not handled" rather than a crash.
    if (!ptr && needsHostMemory(opcode))
        return 0;
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // The record is a member and goes with the object. Nothing may touch a member after this,
        // so a constant is returned and s_dispatch merely passes it on.
        delete this;
        return 1;
    case effSetProgram:
        setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        setProgramName(text);
        return 0;
    case effGetProgramName:
        getProgramName(text);
        return 0;
    case effGetParamLabel:
        getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        return _pEditor && _pEditor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return _pEditor && _pEditor->openFromHost(ptr) ? 1 : 0;
    case effEditClose:
        return _pEditor && _pEditor->closeFromHost() ? 1 : 0;
    case effEditIdle:
        return _pEditor && _pEditor->idleFromHost() ? 1 : 0;
    case effGetChunk:
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // Checked before the cast to 32 bits: where VstIntPtr has 64, a size of 0x100000000 would
        // shrink to 0 and 0x80000000 would turn negative. A size of 0 passes and reaches setChunk.
        if (value < 0 || value > 0x7fffffff)
            return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    case effGetVendorVersion:
        return getVendorVersion();
    default:
        return 0;
    }
}

VstIntPtr AudioEffect::s_dispatch(AEffect* pEffect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt)
{
    AudioEffect* pObject = fromAEffect(pEffect);
    return pObject ? pObject->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::s_process(AEffect* pEffect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // The accumulating entry belongs to hosts older than the replacing one, which
    // every host of this interface version calls instead; it adds nothing.
}

void AudioEffect::s_processReplacing(AEffect* pEffect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // With a null record or no object behind it the call returns and the output buffers keep what
    // they held.
    if (AudioEffect* pObject = fromAEffect(pEffect))
        pObject->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::s_processDoubleReplacing(AEffect* pEffect, double** inputs, double** outputs,
                                           VstInt32 sampleFrames)
{
    if (AudioEffect* pObject = fromAEffect(pEffect))
        pObject->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::s_setParameter(AEffect* pEffect, VstInt32 index, float value)
{
    if (AudioEffect* pObject = fromAEffect(pEffect))
        pObject->setParameter(index, value);
}

float AudioEffect::s_getParameter(AEffect* pEffect, VstInt32 index)
{
    AudioEffect* pObject = fromAEffect(pEffect);
    return pObject ? pObject->getParameter(index) : 0.0f;
}
