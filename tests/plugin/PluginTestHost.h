/*
 * Holds one plug-in instance as a host would: the constructor creates it, later calls go through
 * the function pointers of its AEffect, and the destructor closes it. A test usually calls
 * configure(), then hands over notes with sendMidi() and renders them with process(). The log
 * stream is a setting of the plug-in class, so hosts should live one after another: a second one
 * takes over the log, and the first to go points it back at std::cout.
 */
#pragma once

#include "common/TempFolder.h"
#include "plugin/SynthPlugin.h"
#include "synth/params/PartParams.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// A minimal host for tests that drive the plug-in only through the calls a host makes: the
// dispatcher, setParameter, MIDI events and processReplacing. It answers the host callback as a
// plain realtime host does, so that every set from any thread counts as asynchronous.
class PluginTestHost
{
public:
    explicit PluginTestHost(const char* folderName)
    {
        // Set before the plug-in is made, so that what its construction logs is caught too.
        SynthPlugin::setLogStream(&_log);
        _pPlugin = new SynthPlugin(&hostCallback, freshFolder(folderName));
        _pEffect = _pPlugin->getAeffect();
    }
    ~PluginTestHost()
    {
        // There is no delete: effClose ends the instance. The stream is switched back only
        // afterwards, because closing may still log, and before `_log` itself is destroyed.
        dispatch(effClose);
        SynthPlugin::setLogStream(&std::cout);
    }
    PluginTestHost(const PluginTestHost&) = delete;
    PluginTestHost& operator=(const PluginTestHost&) = delete;

    SynthPlugin& plugin() { return *_pPlugin; }
    AEffect& effect() { return *_pEffect; }
    std::string log() const { return _log.str(); }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return _pEffect->dispatcher(_pEffect, opcode, index, value, ptr, opt);
    }
    void configure(float rate, VstInt32 block)
    {
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effSetBlockSize, 0, block);
        dispatch(effMainsChanged, 0, 1);
    }
    void setParameter(VstInt32 index, float value) { _pEffect->setParameter(_pEffect, index, value); }

    // The host index of the parameter the host lists as `name` in part block `part` (0 for the
    // synth's own parameters), -1 when there is none.
    VstInt32 findParameter(const std::string& name, int part = 0)
    {
        const Synth::SynthParams& params = _pPlugin->getParams();
        const int synthCount = params.getSynthParamCount();
        const int perPart = params.getPart(0)->getParamCount();
        for (VstInt32 index = 0; index < _pEffect->numParams; ++index) {
            char text[256] = {};
            dispatch(effGetParamName, index, 0, text);
            // The search meets the synth's own parameters and the first part block first, and
            // other blocks lie whole blocks further on. With 10 synth parameters and 50 per part,
            // a match at 13 for part 2 gives 13 + 100 = 113.
            if (name == text)
                return index < synthCount ? index : index + part * perPart;
        }
        return -1;
    }

    struct Note
    {
        std::uint8_t status;
        std::uint8_t key;
        std::uint8_t velocity;
        VstInt32 delta;
    };
    // Sends the events as one effProcessEvents call.
    void sendMidi(const std::vector<Note>& notes)
    {
        // Sized up front, since growing the vector would move the events and leave the collected
        // pointers dangling.
        std::vector<VstMidiEvent> events(notes.size());
        std::vector<VstEvent*> pointers;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            VstMidiEvent& e = events[i];
            e.type = kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = notes[i].delta;
            e.midiData[0] = static_cast<char>(notes[i].status);
            e.midiData[1] = static_cast<char>(notes[i].key);
            e.midiData[2] = static_cast<char>(notes[i].velocity);
            pointers.push_back(reinterpret_cast<VstEvent*>(&e));
        }
        // VstEvents ends in a short fixed array, so room for a pointer per event is added behind
        // it.
        std::vector<char> storage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
        auto* pEvents = reinterpret_cast<VstEvents*>(storage.data());
        pEvents->numEvents = static_cast<VstInt32>(pointers.size());
        if (!pointers.empty())
            std::memcpy(pEvents->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
        dispatch(effProcessEvents, 0, 0, pEvents);
    }

    // One block of `frames` frames; answers left then right.
    std::vector<float> process(VstInt32 frames)
    {
        // A sample the plug-in leaves unwritten stays at 7.0, far beyond full scale.
        std::vector<float> left(static_cast<std::size_t>(frames), 7.0f), right(left);
        float* outputs[2] = {left.data(), right.data()};
        _pEffect->processReplacing(_pEffect, nullptr, outputs, frames);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    std::string getChunk()
    {
        void* pData = nullptr;
        // The data belongs to the plug-in, so it is copied out at once; a size of 0 or less gives
        // an empty string.
        const VstIntPtr size = dispatch(effGetChunk, 0, 0, &pData);
        return size > 0 ? std::string(static_cast<const char*>(pData), static_cast<std::size_t>(size)) : "";
    }
    VstIntPtr setChunk(const std::string& chunk)
    {
        std::string copy = chunk;
        return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data());
    }

private:
    static VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
    {
        // Other requests, time information included, get 0. No state is kept, so several threads
        // may call at once.
        switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetCurrentProcessLevel:
            return kVstProcessLevelRealtime;
        default:
            return 0;
        }
    }

    static std::filesystem::path freshFolder(const char* name)
    {
        return testsupport::freshFolderOfProcess(std::string("host-") + name);
    }

    std::ostringstream _log;
    SynthPlugin* _pPlugin = nullptr;
    AEffect* _pEffect = nullptr;
};
