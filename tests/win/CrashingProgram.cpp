// A program that crashes on purpose, in the ways a test program can: on its main thread, on
// another thread, with a window open, and while it exits. Its runs under wine-run must fail.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
// Read through a volatile pointer, so the compiler cannot see the write go nowhere and drop it.
int* volatile s_nowhere = nullptr;

void writeNowhere()
{
    *s_nowhere = 1;
}

bool s_bCrashAtExit = false;

struct CrashAtExit
{
    ~CrashAtExit()
    {
        if (s_bCrashAtExit)
            writeNowhere();
    }
} s_crashAtExit;
}  // namespace

int main(int argc, char** argv)
{
    const char* how = argc > 1 ? argv[1] : "";
    std::printf("crashing program: %s\n", how);
    std::fflush(stdout);
    if (std::strcmp(how, "main") == 0)
        writeNowhere();
    else if (std::strcmp(how, "thread") == 0)
        std::thread(writeNowhere).join();
    else if (std::strcmp(how, "window") == 0) {
        CreateWindowW(L"STATIC", L"crashing program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                      nullptr, nullptr, nullptr, nullptr);
        writeNowhere();
    } else if (std::strcmp(how, "exit") == 0)
        s_bCrashAtExit = true;
    else if (std::strcmp(how, "none") != 0) {
        std::fprintf(stderr, "usage: crashing_program main|thread|window|exit|none\n");
        return 2;
    }
    return 0;
}
