#pragma once

#include "platform/vst/VstAbi.h"
#include "plugin/HostPrograms.h"

#include <cstdint>
#include <string>

class AudioEffect;
class ThreadCheck;

namespace Patch {
class PatchStateManager;
}

// The host's program and chunk calls as the plug-in serves them from the patch state: program
// numbers and names with the host's text limits, the chunk as the live state's text followed by
// the "#N#" trailer, and the window after a chunk was read in which program switches are ignored.
// The patch state does the patch work; the thread test decides how its changes reach the editor.
class HostPatchCalls
{
public:
    using Clock = std::int64_t (*)();
    // The steady clock in nanoseconds.
    static std::int64_t steadyNow();

    HostPatchCalls(AudioEffect& effect, Patch::PatchStateManager& state, ThreadCheck& threads,
                   Clock clock = &steadyNow)
        : _effect(effect), _state(state), _threads(threads), _clock(clock)
    {}
    HostPatchCalls(const HostPatchCalls&) = delete;
    HostPatchCalls& operator=(const HostPatchCalls&) = delete;

    // The current program, which also becomes the effect's current program.
    VstInt32 getProgram();
    // Loads the program unless it is the one actually current, the window after a chunk holds it
    // off, or it lies outside the effect's programs.
    void setProgram(VstInt32 program);
    void setProgramName(const char* name);
    // At most 24 characters and a zero byte.
    void getProgramName(char* name);
    // The name, at most 24 characters and a zero byte; an empty text and false for an index
    // outside the effect's programs.
    bool getProgramNameIndexed(VstInt32 index, char* text);

    // The host reads the chunk from *data until the next getChunk or the plug-in's end.
    VstInt32 getChunk(void** data);
    // Loads the chunk whatever its trailer says and answers 1. A chunk that cannot be read whole
    // raises PatchException (the host entry's guard logs it and answers 0) and changes nothing.
    VstInt32 setChunk(const void* data, VstInt32 byteSize);

    const Synth::ProgramWindow& getProgramWindow() const { return _window; }

private:
    AudioEffect& _effect;
    Patch::PatchStateManager& _state;
    ThreadCheck& _threads;
    Clock _clock;
    std::string _chunk;
    Synth::ProgramWindow _window;
};
