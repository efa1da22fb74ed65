// A stand-in for the MTS-ESP library with a tuning master always connected: every channel plays
// quarter tones from A4 = 440 Hz, except channel 2, which the master tunes separately to 12-tone
// equal temperament at A4 = 432 Hz. Key 61 is filtered on every channel, key 62 on channel 2 only.
// Two exports of its own let the tests see the registered clients and disconnect the master.
// Built once more without MTS_GetScaleName, as a library that lacks one of the nine exports.

#include <cmath>

namespace {

int s_clients = 0;
bool s_bMaster = true;
double s_quarterTones[128];
double s_channel2[128];

struct Tables
{
    Tables()
    {
        for (int k = 0; k < 128; ++k) {
            s_quarterTones[k] = 440.0 * std::exp2((k - 69) / 24.0);
            s_channel2[k] = 432.0 * std::exp2((k - 69) / 12.0);
        }
    }
} s_tables;

}  // namespace

#define FAKE_MTS_EXPORT extern "C" __declspec(dllexport)

FAKE_MTS_EXPORT void MTS_RegisterClient()
{
    ++s_clients;
}
FAKE_MTS_EXPORT void MTS_DeregisterClient()
{
    --s_clients;
}
FAKE_MTS_EXPORT bool MTS_HasMaster()
{
    return s_bMaster;
}
FAKE_MTS_EXPORT bool MTS_ShouldFilterNote(char key)
{
    return key == 61;
}
FAKE_MTS_EXPORT bool MTS_ShouldFilterNoteMultiChannel(char key, char channel)
{
    return key == 61 || (key == 62 && channel == 2);
}
FAKE_MTS_EXPORT const double* MTS_GetTuningTable()
{
    return s_quarterTones;
}
FAKE_MTS_EXPORT const double* MTS_GetMultiChannelTuningTable(char channel)
{
    return channel == 2 ? s_channel2 : s_quarterTones;
}
FAKE_MTS_EXPORT bool MTS_UseMultiChannelTuning(char channel)
{
    return channel == 2;
}
#ifndef FAKE_MTS_INCOMPLETE
FAKE_MTS_EXPORT const char* MTS_GetScaleName()
{
    return "Fake quarter tones";
}
#endif

FAKE_MTS_EXPORT int FakeMts_ClientCount()
{
    return s_clients;
}
FAKE_MTS_EXPORT void FakeMts_SetMaster(bool bConnected)
{
    s_bMaster = bConnected;
}
