/*
 * Holds the state the host saves and restores: the synth's parameters, those of its parts, and
 * their names. readState parses a text and passes it to applyPatch, which fills the engine;
 * writeState gathers the same data back. _bFromHost turns true once a state has been read, and
 * from then on the current program is reported as s_noProgram instead of 0.
 */
#include "patch/PatchStateManager.h"

#include "Parameters/LoadContext.h"
#include "Parameters/ParamChangeContext.h"
#include "patch/PatchText.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/PartSlots.h"

#include <sstream>

namespace Patch {

namespace {

constexpr const char* s_initName = "Init";

ParamChangeContext hostLoad(bool bAsync)
{
    return ParamChangeContext::load(ParamChangeContext::Origin::Host, bAsync, false);
}

}  // namespace

PatchStateManager::PatchStateManager(Synth::Engine& engine, Synth::PatchPartAccess& partSlots)
    : _engine(engine), _partSlots(partSlots), _currentName(s_initName), _partNames{s_initName}
{}

PatchStateManager::~PatchStateManager() = default;

void PatchStateManager::startOnce(Context)
{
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
    // The init patch is program 0; it carries the name the host gave it while it is current.
    if (index == 0 && !_bFromHost)
        return _currentName;
    return s_initName;
}

void PatchStateManager::setProgram(int, bool bAsync)
{
    // The number is ignored: a program change from the host loads nothing here.
    startOnce({2, bAsync});
}

void PatchStateManager::setProgramName(const std::string& name, bool bAsync)
{
    startOnce({2, bAsync});
    _currentName = name.substr(0, s_maxNameLength);
}

void PatchStateManager::readState(const std::string& text, bool bAsync)
{
    startOnce({2, bAsync});
    // Read whole before anything is applied, so that a text that cannot be read changes nothing.
    const PatchText patch = PatchText::parse(text);
    applyPatch(patch, hostLoad(bAsync));
    _currentName = patch.name.substr(0, s_maxNameLength);
    // Set last, so a load that throws does not mark the state as the host's.
    _bFromHost = true;
}

void PatchStateManager::writeState(std::ostream& os)
{
    // The pointers are borrowed from the engine for the length of the write; _partNames has to run
    // parallel to them.
    std::vector<const GroupParamT*> parts;
    for (int i = 0; i < _engine.getPartCount(); ++i)
        parts.push_back(&_engine.getPart(i)->getParams());
    PatchText::write(os, _currentName, _engine.getParams(), parts, _partNames);
}

// Slot 0 is selected first, so that trimming does not hit the selected slot as long as the patch
// has a part. Slots are then filled in order, created where needed, and the surplus goes last:
// with four parts running and two in the patch, slots 0 and 1 are read and trimTo(2) drops the
// others.
void PatchStateManager::applyPatch(const PatchText& patch, const ParamChangeContext& context)
{
    _partSlots.select(0, &context);
    if (_settings.isVoicesOffOnPatchChange())
        _engine.requestVoicesOff();
    {
        std::istringstream is(patch.synthBlock);
        LoadContext lc(&context, static_cast<int>(patch.version));
        _engine.getParams().readText(is, lc);
    }
    const int count = static_cast<int>(patch.parts.size());
    for (int i = 0; i < count; ++i) {
        const PatchText::PartRecord& record = patch.parts[static_cast<std::size_t>(i)];
        std::istringstream is(record.text);
        LoadContext lc(&context, static_cast<int>(record.version));
        _partSlots.getOrCreate(i, &context).readText(is, lc);
    }
    _partNames.clear();
    for (const PatchText::PartRecord& record : patch.parts)
        _partNames.push_back(record.name);
    _engine.requestPatchReset();
    if (_engine.getPartCount() > count)
        _partSlots.trimTo(count, &context);
}

void PatchStateManager::partAdded()
{
    // The new name goes to the end, which matches a part added after the existing ones.
    _partNames.emplace_back(s_initName);
}

void PatchStateManager::partRemoved(int index)
{
    // An index without a name is ignored.
    if (index >= 0 && index < static_cast<int>(_partNames.size()))
        _partNames.erase(_partNames.begin() + index);
}

}  // namespace Patch
