// vsthost: loads a VST 2.4 plug-in DLL as a DAW does and shows its identity or renders it to a WAV
// file. `vsthost --help` lists the commands, options and exit statuses.
#include "vsthost/commands/HostApp.h"
#include "vsthost/edit/EditCommand.h"
#include "vsthost/win/WinEditorPlatform.h"
#include "vsthost/win/WinPluginModule.h"

#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <io.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Writes to a copy of one of the process's standard handles, taken before any plug-in is loaded.
// A plug-in may reopen the process's standard output and error on a log file of its own (as a DAW
// never minds); the host's report still reaches the console or pipe it was started with.
class StandardHandleBuf : public std::streambuf
{
public:
    explicit StandardHandleBuf(DWORD which)
    {
        const HANDLE hStd = GetStdHandle(which);
        if (hStd == nullptr || hStd == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), hStd, GetCurrentProcess(), &_hOut, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            _hOut = nullptr;
        setp(_buffer, _buffer + sizeof _buffer);
    }
    ~StandardHandleBuf() override
    {
        sync();
        if (_hOut != nullptr)
            CloseHandle(_hOut);
    }
    bool isValid() const { return _hOut != nullptr; }

protected:
    int_type overflow(int_type ch) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override
    {
        const char* p = pbase();
        while (p < pptr()) {
            DWORD written = 0;
            if (!WriteFile(_hOut, p, static_cast<DWORD>(pptr() - p), &written, nullptr) || written == 0)
                return -1;
            p += written;
        }
        setp(_buffer, _buffer + sizeof _buffer);
        return 0;
    }

private:
    HANDLE _hOut = nullptr;
    char _buffer[4096];
};

// The arguments as UTF-8 text, read from the wide command line: the narrow one holds only what the
// system's code page can spell, and a path such as "plügins/Solvane FM.dll" would not survive it.
std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr)
        return args;
    for (int i = 1; i < count; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(n > 0 ? n - 1 : 0, '\0');
        if (n > 1)
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), n, nullptr, nullptr);
        args.push_back(std::move(text));
    }
    LocalFree(argv);
    return args;
}

// The process's private memory and its standard handles, for the validator: the handles the
// system holds and the ones the C runtime's stdout and stderr write to.
VstHost::ProcessProbe processProbe()
{
    VstHost::ProcessProbe probe;
    probe.memoryBytes = []() -> std::uint64_t {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof counters;
        if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                  sizeof counters))
            return 0;
        return counters.PrivateUsage;
    };
    probe.standardStreams = [] {
        // A handle value alone may be reused for the file that replaces a stream: its kind and,
        // for a file, the file's identity tell them apart.
        auto describe = [](HANDLE h) {
            char text[96];
            const DWORD type = h == nullptr || h == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(h);
            BY_HANDLE_FILE_INFORMATION info{};
            if (type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info))
                std::snprintf(text, sizeof text, "%llx (file %lx:%lx%08lx)",
                              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(h)),
                              info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
            else
                std::snprintf(text, sizeof text, "%llx (type %lu)",
                              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(h)), type);
            return std::string(text);
        };
        auto crt = [&](FILE* pFile) {
            return describe(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pFile))));
        };
        return "input " + describe(GetStdHandle(STD_INPUT_HANDLE)) + ", output " +
               describe(GetStdHandle(STD_OUTPUT_HANDLE)) + ", error " +
               describe(GetStdHandle(STD_ERROR_HANDLE)) + ", C stdout " + crt(stdout) + ", C stderr " +
               crt(stderr);
    };
    probe.pEditorPlatform = VstHost::makeWinEditorPlatform();
    return probe;
}

}  // namespace

int main()
{
    std::vector<std::string> args = utf8Arguments();
    StandardHandleBuf outBuf(STD_OUTPUT_HANDLE);
    StandardHandleBuf errBuf(STD_ERROR_HANDLE);
    std::ostream out(outBuf.isValid() ? static_cast<std::streambuf*>(&outBuf) : std::cout.rdbuf());
    std::ostream err(errBuf.isValid() ? static_cast<std::streambuf*>(&errBuf) : std::cerr.rdbuf());
    err.setf(std::ios::unitbuf);
    int status = !args.empty() && args[0] == "edit"
                     ? VstHost::runEdit(args, &VstHost::loadWinPluginModule, out, err)
                     : VstHost::runHost(args, &VstHost::loadWinPluginModule, out, err, processProbe());
    out.flush();
    err.flush();
    return status;
}
