#pragma once

#include "synth/tuning/MtsEspLibrary.h"

#include <string>

namespace Synth {

// An MTS-ESP library loaded from a DLL, its nine entry points found by their exported names. A
// file that is absent, does not load, or lacks any of the nine exports is no library: it is not
// kept loaded, and the record stays empty.
class MtsEspDll
{
public:
    explicit MtsEspDll(const std::wstring& path);
    ~MtsEspDll();
    MtsEspDll(const MtsEspDll&) = delete;
    MtsEspDll& operator=(const MtsEspDll&) = delete;

    bool isLoaded() const { return _pModule != nullptr; }
    const MtsEspLibrary& getLibrary() const { return _library; }

    // "LIBMTS.dll" in the "MTS-ESP" folder under the common program files folder; empty when the
    // system cannot name that folder.
    static std::wstring s_standardPath();

    // The process's library from the standard path, or null when it is absent. Loaded by the first
    // call (the first engine registering its client), not while modules are being loaded, where
    // loading another library could deadlock on the loader's lock; unloaded at process exit.
    static const MtsEspLibrary* s_findProcessLibrary();

private:
    void* _pModule = nullptr;
    MtsEspLibrary _library;
};

}  // namespace Synth
