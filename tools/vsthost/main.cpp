// vsthost: loads a VST 2.4 plug-in DLL as a DAW does and shows its identity or renders it to a WAV
// file. `vsthost --help` lists the commands, options and exit statuses.
#include "vsthost/HostApp.h"
#include "vsthost/WinPluginModule.h"

#include <windows.h>

#include <iostream>
#include <streambuf>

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

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    StandardHandleBuf outBuf(STD_OUTPUT_HANDLE);
    StandardHandleBuf errBuf(STD_ERROR_HANDLE);
    std::ostream out(outBuf.isValid() ? static_cast<std::streambuf*>(&outBuf) : std::cout.rdbuf());
    std::ostream err(errBuf.isValid() ? static_cast<std::streambuf*>(&errBuf) : std::cerr.rdbuf());
    err.setf(std::ios::unitbuf);
    int status = VstHost::runHost(args, &VstHost::loadWinPluginModule, out, err);
    out.flush();
    err.flush();
    return status;
}
