#include "platform/mts/MtsEspDll.h"

#include <windows.h>

#include <shlobj.h>

namespace Synth {

namespace {

template <typename Function> void findExport(HMODULE module, const char* name, Function& pFunction)
{
    pFunction = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Hands the loader to the portable core when this module starts, so that the first client of the
// process finds the library; the core asks for it only then.
struct FinderInstaller
{
    FinderInstaller() { MtsEspLibrary::s_setFinder(&MtsEspDll::s_findProcessLibrary); }
    ~FinderInstaller() { MtsEspLibrary::s_setFinder(nullptr); }
} s_finderInstaller;

}  // namespace

MtsEspDll::MtsEspDll(const std::wstring& path)
{
    if (path.empty())
        return;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    // A damaged or foreign file must not bring up a system dialog inside the host; its own
    // dependencies are looked for beside it.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetThreadErrorMode(oldMode, nullptr);
    if (!module)
        return;

    MtsEspLibrary library;
    findExport(module, "MTS_RegisterClient", library.pRegisterClient);
    findExport(module, "MTS_DeregisterClient", library.pDeregisterClient);
    findExport(module, "MTS_HasMaster", library.pHasMaster);
    findExport(module, "MTS_ShouldFilterNote", library.pShouldFilterNote);
    findExport(module, "MTS_ShouldFilterNoteMultiChannel", library.pShouldFilterNoteMultiChannel);
    findExport(module, "MTS_GetTuningTable", library.pGetTuningTable);
    findExport(module, "MTS_GetMultiChannelTuningTable", library.pGetMultiChannelTuningTable);
    findExport(module, "MTS_UseMultiChannelTuning", library.pUseMultiChannelTuning);
    findExport(module, "MTS_GetScaleName", library.pGetScaleName);
    if (!library.isComplete()) {
        FreeLibrary(module);
        return;
    }
    _pModule = module;
    _library = library;
}

MtsEspDll::~MtsEspDll()
{
    if (_pModule)
        FreeLibrary(static_cast<HMODULE>(_pModule));
}

std::wstring MtsEspDll::s_standardPath()
{
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return {};
    return std::wstring(folder) + L"\\MTS-ESP\\LIBMTS.dll";
}

const MtsEspLibrary* MtsEspDll::s_findProcessLibrary()
{
    static const MtsEspDll s_processDll(s_standardPath());
    return s_processDll.isLoaded() ? &s_processDll.getLibrary() : nullptr;
}

}  // namespace Synth
