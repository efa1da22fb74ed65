#include "plugin/HostPatchCalls.h"

#include "patch/state/PatchStateManager.h"
#include "platform/vst/AudioEffect.h"
#include "plugin/HostText.h"
#include "plugin/ThreadCheck.h"

#include <chrono>
#include <sstream>

std::int64_t HostPatchCalls::steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

VstInt32 HostPatchCalls::getProgram()
{
    const VstInt32 program = _state.getCurrentProgram(_threads.isAsync());
    _effect.setCurProgram(program);
    return program;
}

void HostPatchCalls::setProgram(VstInt32 program)
{
    if (program < 0 || program >= _effect.getNumPrograms())
        return;
    // The program actually current, not the one the host last read back: a host that never reads
    // it must still be able to choose the program it had before.
    const bool bAsync = _threads.isAsync();
    if (!_window.admit(program, _state.getCurrentProgram(bAsync), _clock()))
        return;
    _state.setProgram(program, bAsync);
    _effect.setCurProgram(_state.getCurrentProgram(bAsync));
}

void HostPatchCalls::setProgramName(const char* name)
{
    _state.setProgramName(name, _threads.isAsync());
}

void HostPatchCalls::getProgramName(char* name)
{
    HostText::copy(name, _state.getCurrentProgramName(), kVstMaxProgNameLen);
}

bool HostPatchCalls::getProgramNameIndexed(VstInt32 index, char* text)
{
    if (index < 0 || index >= _effect.getNumPrograms()) {
        text[0] = '\0';
        return false;
    }
    HostText::copy(text, _state.getProgramNameIndexed(index, _threads.isAsync()), kVstMaxProgNameLen);
    return true;
}

VstInt32 HostPatchCalls::getChunk(void** data)
{
    std::ostringstream os;
    _state.writeState(os);
    std::string text = std::move(os).str();
    Synth::ChunkTrailer::append(text, _state.getCurrentProgram(_threads.isAsync()));
    _chunk = std::move(text);
    *data = _chunk.data();
    return static_cast<VstInt32>(_chunk.size());
}

VstInt32 HostPatchCalls::setChunk(const void* data, VstInt32 byteSize)
{
    if (data == nullptr || byteSize <= 0)
        return 0;
    const std::string text(static_cast<const char*>(data), static_cast<std::size_t>(byteSize));
    const bool bAsync = _threads.isAsync();
    // A chunk that cannot be read raises PatchException and changes nothing: neither the state nor
    // the window that holds off program switches.
    _state.readState(text, bAsync);
    _window.chunkRead(Synth::ChunkTrailer::readProgram(text), _clock());
    _effect.setCurProgram(_state.getCurrentProgram(bAsync));
    return 1;
}
