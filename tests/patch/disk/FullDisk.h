#pragma once

#ifndef _WIN32

#include <csignal>
#include <sys/resource.h>

namespace Patch::Test {

// While one lives, a file this process writes can grow to 100 bytes only, as on a full disk: a
// write past that fails (its signal ignored) instead of ending the process. end() or the
// destructor gives back the limit and the signal's handler as they were.
class FullDisk
{
public:
    FullDisk() : _previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        if (getrlimit(RLIMIT_FSIZE, &_previous) != 0)
            return;
        rlimit small = _previous;
        small.rlim_cur = 100;
        _bOn = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }

    ~FullDisk() { end(); }

    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // False when the system refused the limit: a test of a full disk cannot run then.
    bool isOn() const { return _bOn; }

    void end()
    {
        if (_bOn)
            setrlimit(RLIMIT_FSIZE, &_previous);
        _bOn = false;
        if (_bHandlerHeld)
            std::signal(SIGXFSZ, _previousHandler);
        _bHandlerHeld = false;
    }

private:
    using Handler = void (*)(int);

    Handler _previousHandler;
    bool _bHandlerHeld = true;
    rlimit _previous{};
    bool _bOn = false;
};

}  // namespace Patch::Test

#endif
