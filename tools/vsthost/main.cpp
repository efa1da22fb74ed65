// vsthost: loads a VST 2.4 plug-in DLL as a DAW does and shows its identity or renders it to a WAV
// file. `vsthost --help` lists the commands, options and exit statuses.
#include "vsthost/HostApp.h"
#include "vsthost/WinPluginModule.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = VstHost::runHost(args, &VstHost::loadWinPluginModule, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
