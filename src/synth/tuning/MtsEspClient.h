#pragma once

#include "synth/tuning/MtsEspLibrary.h"

namespace Synth {

// One client of an MTS-ESP tuning master. Registered with the library for its whole life. Without
// a library, or while no master is connected, no note is filtered and every key sounds at 12-tone
// equal temperament with A4 = 440 Hz.
class MtsEspClient
{
public:
    // Registers with `pLibrary` when it is complete; null or incomplete makes a client without a
    // library.
    explicit MtsEspClient(const MtsEspLibrary* pLibrary);
    ~MtsEspClient();
    MtsEspClient(const MtsEspClient&) = delete;
    MtsEspClient& operator=(const MtsEspClient&) = delete;

    bool hasMaster() const;

    // Whether the master wants the note-on of `key` dropped. A channel 0..15 asks the master's
    // answer for that channel; any other channel (and any key outside 0..127) asks nothing.
    bool shouldFilterNote(int key, int channel) const;

    // The frequency in Hz of `key`: the master's table for the channel when the master tunes that
    // channel separately, else its table for all channels. Keys outside 0..127 have no entry in a
    // master's table and sound at equal temperament.
    double noteToFrequency(int key, int channel) const;

    // 12-tone equal temperament with A4 (key 69) at 440 Hz.
    static double s_equalTemperament(int key);

    // The process's client: made by the first engine of the process and released by the last
    // (through `MtsClientHold`). Registering while a client exists does nothing.
    static void s_registerProcessClient();
    static void s_deregisterProcessClient();
    static bool s_hasProcessClient();
    // The process client's answers; without a process client, those of a client without a library.
    static bool s_processShouldFilterNote(int key, int channel);
    static double s_processNoteToFrequency(int key, int channel);

private:
    MtsEspLibrary _library;
    bool _bRegistered = false;
};

}  // namespace Synth
