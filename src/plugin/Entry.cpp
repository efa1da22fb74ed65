// The module's entry: the host calls VSTPluginMain (also exported as "main", SolvaneFM.def) with its
// callback and gets the plug-in's AEffect record. Windows only: the module's own folder, the log
// file, the vectored exception handler and COM belong to the platform.
#include "SIMD/CpuFeatures.h"
#include "common/AssertionAction.h"
#include "common/ProcessLog.h"
#include "patch/disk/TextFile.h"
#include "plugin/EditorObject.h"
#include "plugin/SehLog.h"
#include "plugin/SynthPlugin.h"

#include <windows.h>

#include <objbase.h>
#include <ole2.h>

#include <charconv>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

AudioEffect* createEffectInstance(AudioMasterCallback host);

namespace {

constexpr const wchar_t* s_markerFileName = L"SolvaneFMForceSIMDExt.txt";
constexpr const wchar_t* s_logFileName = L"SolvaneFMLog.txt";

// The folder of this module's own file (not the host's): the marker, the log and the preferences
// live beside the DLL. Empty when the system cannot tell.
std::filesystem::path moduleFolder()
{
    HMODULE hModule = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&moduleFolder), &hModule))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(hModule, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

// The marker file forces the processor level of the whole process: 1 SSE, 2 AVX, any other
// non-zero number AVX2 with FMA, 0 detection. It must be read before anything asks for the level;
// once the level is settled, a marker changes nothing. A marker whose status cannot be determined
// counts as absent, and one that does not begin with a whole number leaves the level to detection.
void applyMarkerFile(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::path marker = folder / s_markerFileName;
    if (!std::filesystem::is_regular_file(marker, ec))
        return;
    const std::string text = Patch::readTextFile(marker);
    std::size_t i = text.find_first_not_of(" \t\r\n\f\v");
    std::int32_t level = 0;
    if (i != std::string::npos &&
        std::from_chars(text.data() + i, text.data() + text.size(), level).ec != std::errc{})
        level = 0;
    Synth::CpuFeatures::get(level);
}

// The log is the plug-in's own file beside the module, written through its own handle: the host's
// standard output and error stay the host's. The first live instance of the process empties it,
// later ones append; the last one closes it.
void openLog(const std::filesystem::path& folder)
{
    if (folder.empty())
        Solvane::ProcessLog::closeFile();
    else
        Solvane::ProcessLog::openFile(folder / s_logFileName, true);
}

void initialiseComOnThread()
{
    // A thread on which COM already runs keeps it as it was; the results are of no use here.
    (void)CoInitialize(nullptr);
    (void)OleInitialize(nullptr);
}

void lastInstanceGone()
{
    if (isSehLogHandlerInstalled()) {
        removeSehLogHandler();
        CoUninitialize();
    }
    Solvane::ProcessLog::closeFile();
}

}  // namespace

AudioEffect* createEffectInstance(AudioMasterCallback host)
{
    // The whole start-up runs under the process lock: another thread's first or last instance
    // must not open, close or install the process's shared things in the middle of it.
    auto lock = SynthPlugin::lockProcess();
    // A guest never ends its host's process: a failed assertion throws to the guard of the host
    // call it happened in, which logs it.
    Solvane::setAssertionAction(Solvane::AssertionAction::Throw);
    SynthPlugin* pPlugin = nullptr;
    try {
        std::filesystem::path folder = moduleFolder();
        const bool bFirst = SynthPlugin::getInstanceCount() == 0;
        if (bFirst)
            openLog(folder);
        applyMarkerFile(folder);
        SynthPlugin::setProcessHooks({&initialiseComOnThread, &lastInstanceGone, &makeFullEditor});
        if (bFirst)
            installSehLogHandler();
        pPlugin = new (std::nothrow) SynthPlugin(host, std::move(folder));
    } catch (const std::exception& e) {
        Solvane::ProcessLog::write(std::string("Solvane FM could not be created: ") + e.what() + "\n");
    } catch (...) {
        Solvane::ProcessLog::write("Solvane FM could not be created.\n");
    }
    // Without an instance (no memory, or a construction that threw: the aligned block is freed and
    // the built parts destroyed) the handler and the log go again.
    if (pPlugin == nullptr && SynthPlugin::getInstanceCount() == 0) {
        removeSehLogHandler();
        Solvane::ProcessLog::closeFile();
    }
    return pPlugin;
}

extern "C" AEffect* VSTPluginMain(AudioMasterCallback host)
{
    // A host that answers 0 to the version call cannot host this interface.
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    AudioEffect* pEffect = createEffectInstance(host);
    return pEffect != nullptr ? pEffect->getAeffect() : nullptr;
}
