#pragma once

namespace Synth {

// The nine entry points of an MTS-ESP library, by their exported names, as the plain C functions
// the library exports. Keys and channels travel as `char`, tuning tables as 128 frequencies in Hz.
// The platform fills a record when it finds the library; a record with any entry missing stands
// for no library at all.
struct MtsEspLibrary
{
    void (*pRegisterClient)() = nullptr;
    void (*pDeregisterClient)() = nullptr;
    bool (*pHasMaster)() = nullptr;
    bool (*pShouldFilterNote)(char key) = nullptr;
    bool (*pShouldFilterNoteMultiChannel)(char key, char channel) = nullptr;
    const double* (*pGetTuningTable)() = nullptr;
    const double* (*pGetMultiChannelTuningTable)(char channel) = nullptr;
    bool (*pUseMultiChannelTuning)(char channel) = nullptr;
    const char* (*pGetScaleName)() = nullptr;

    bool isComplete() const;

    // How the platform finds the process's library: called when a client registers, it answers
    // the complete library or null. Where the platform sets no finder (the native build), there is
    // no library and every client behaves as without a master.
    using Finder = const MtsEspLibrary* (*)();
    static void s_setFinder(Finder finder);
    // The process's library, or null.
    static const MtsEspLibrary* s_find();
};

}  // namespace Synth
