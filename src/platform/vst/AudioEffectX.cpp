/*
 * Adds the later opcodes to the base dispatcher and wraps further host callbacks as typed methods.
 * A call from the host meets this switch first and goes to the base class only when no case here
 * matches. Yes-or-no answers become 1 or 0, while counts, levels and versions pass through as
 * numbers. In the other direction the wrappers go through callHost, so without a host callback
 * they answer false, zero or null.
 */
#include "platform/vst/AudioEffectX.h"

#include "platform/vst/AEffEditor.h"

AudioEffectX::AudioEffectX(AudioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{}

// Derived from the record's flags at the moment of the call, so effFlagsIsSynth has to be set
// before the host asks.
VstPlugCategory AudioEffectX::getPlugCategory()
{
    return (_effect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Repeated from the base because the cases below return without ever reaching the base's own
    // test.
    if (!ptr && needsHostMemory(opcode))
        return 0;
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
        // The category travels in `value`, the program in `index`.
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return getProductString(text) ? 1 : 0;
    case effVendorSpecific:
        // ptr goes on as the host sent it and may be null, since this opcode is not in
        // needsHostMemory.
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return canDo(text);
    case effGetTailSize:
        return getTailSize();
    case effGetParameterProperties:
        return getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!_pEditor)
            return 0;
        // The key arrives spread over three arguments. The casts keep one byte of value, so 0x10D
        // would become 0x0D.
        VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
        bool bHandled = opcode == effEditKeyDown ? _pEditor->onKeyDown(key) : _pEditor->onKeyUp(key);
        return bHandled ? 1 : 0;
    }
    case effSetEditKnobMode:
        return _pEditor && _pEditor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        return setTotalSampleToProcess(static_cast<VstInt32>(value));
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        // May delete this object when the opcode is effClose, so nothing may follow the call.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The filter travels in the value argument, and the host's integer answer is really an
    // address. It is null when there is no callback, so callers must test it.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // Width goes in index and height in value: 800 by 600 is sent as index 800, value 600.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::ioChanged()
{
    // Carries no counts itself; new input or output numbers must already be in the record when
    // this is called.
    return callHost(audioMasterIOChanged) != 0;
}
