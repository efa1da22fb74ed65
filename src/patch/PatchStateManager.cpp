#include "patch/PatchStateManager.h"

#include "synth/Engine.h"
#include "synth/PartSlots.h"

#include <ostream>

namespace Patch {

namespace {

constexpr int s_noProgram = 255;
constexpr std::size_t s_maxNameLength = 24;

}  // namespace

PatchStateManager::PatchStateManager(Synth::Engine& engine, Synth::PatchPartAccess& partSlots)
    : _engine(engine), _partSlots(partSlots), _currentName("Init")
{}

PatchStateManager::~PatchStateManager() = default;

void PatchStateManager::startOnce(Context)
{
    if (_bStarted)
        return;
    _bStarted = true;
}

int PatchStateManager::getCurrentProgram(bool bAsync)
{
    startOnce({2, bAsync});
    return _bFromHost ? s_noProgram : 0;
}

std::string PatchStateManager::getCurrentProgramName()
{
    return _currentName;
}

std::string PatchStateManager::getProgramNameIndexed(int index, bool bAsync)
{
    startOnce({2, bAsync});
    if (index == s_noProgram)
        return "edit";
    // Without a library the only program is the init patch, program 0.
    if (index == 0 && !_bFromHost)
        return _currentName;
    return "Init";
}

void PatchStateManager::setProgram(int, bool bAsync)
{
    startOnce({2, bAsync});
}

void PatchStateManager::setProgramName(const std::string& name, bool bAsync)
{
    startOnce({2, bAsync});
    _currentName = name.substr(0, s_maxNameLength);
}

void PatchStateManager::readState(const std::string&, bool bAsync)
{
    startOnce({2, bAsync});
}

void PatchStateManager::writeState(std::ostream&) {}

void PatchStateManager::partAdded() {}

void PatchStateManager::partRemoved(int) {}

}  // namespace Patch
