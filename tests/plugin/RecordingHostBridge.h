#pragma once
// The plug-in's host bridge over a host that records the edit calls it receives, as
// "begin N", "automate N V.VV" and "end N", so a test can read what a host would have seen; a
// display update it is owed is recorded as "display" when it is asked for.
#include "platform/vst/AudioEffectX.h"
#include "plugin/ParamChangeListener.h"

#include <string>
#include <vector>

inline std::vector<std::string>& recordedHostCalls()
{
    static std::vector<std::string> s_calls;
    return s_calls;
}

inline VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    switch (opcode) {
    case audioMasterBeginEdit:
        recordedHostCalls().push_back("begin " + std::to_string(index));
        break;
    case audioMasterEndEdit:
        recordedHostCalls().push_back("end " + std::to_string(index));
        break;
    case audioMasterAutomate:
        recordedHostCalls().push_back("automate " + std::to_string(index) + " " +
                                      std::to_string(opt).substr(0, 4));
        break;
    default:
        break;
    }
    return 0;
}

class RecordingHostBridge : public AudioEffectX, public ParamChangeListener
{
public:
    RecordingHostBridge()
        : AudioEffectX(&recordingHost, 1, 1), ParamChangeListener(static_cast<AudioEffectX&>(*this))
    {}
    void processReplacing(float**, float**, VstInt32) override {}

protected:
    // A host hears of it later, at a safe point; recorded here as it is asked for.
    void displayUpdateDue() override { recordedHostCalls().push_back("display"); }
};
