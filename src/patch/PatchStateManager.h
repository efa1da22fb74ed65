#pragma once

#include "patch/PatchPartEvents.h"
#include "patch/PatchStateSettings.h"

#include <filesystem>
#include <iosfwd>
#include <string>

namespace Synth {
class Engine;
class PatchPartAccess;
}  // namespace Synth

namespace Patch {

// The synth-side owner of the patch state: the settings of the init patch and the patch folders,
// the one-time start, the host's programs and chunk, and the parts the editor adds and removes.
// Built with the engine, which it outlives by nothing. Its operations are virtual so that the
// plug-in's tests can stand in a patch state of their own.
//
// Until the patch library exists there are no programs: every program is named "Init", program
// 255 "edit", the current program is 0 and setProgram loads nothing.
class PatchStateManager : public PatchPartEvents
{
public:
    // Who asks: origin 0 the system, 1 the editor, 2 the host; bAsync when the calling thread may
    // not touch windows.
    struct Context
    {
        std::uint8_t origin = 0;
        bool bAsync = false;
    };

    PatchStateManager(Synth::Engine& engine, Synth::PatchPartAccess& partSlots);
    virtual ~PatchStateManager();
    PatchStateManager(const PatchStateManager&) = delete;
    PatchStateManager& operator=(const PatchStateManager&) = delete;

    // The one-time start; later calls do nothing.
    virtual void startOnce(Context context);
    bool isStarted() const { return _bStarted; }

    // Host programs. bAsync is the plug-in's thread test.
    virtual int getCurrentProgram(bool bAsync);
    virtual std::string getCurrentProgramName();
    virtual std::string getProgramNameIndexed(int index, bool bAsync);
    virtual void setProgram(int index, bool bAsync);
    virtual void setProgramName(const std::string& name, bool bAsync);

    // The host chunk's body: the live state as text, and back.
    virtual void readState(const std::string& text, bool bAsync);
    virtual void writeState(std::ostream& os);

    // PatchPartEvents.
    void partAdded() override;
    void partRemoved(int index) override;

    PatchStateSettings& getSettings() { return _settings; }
    const std::filesystem::path& getLibraryRoot() const { return _libraryRoot; }
    void setLibraryRoot(std::filesystem::path root) { _libraryRoot = std::move(root); }

protected:
    Synth::Engine& getEngine() { return _engine; }
    Synth::PatchPartAccess& getPartSlots() { return _partSlots; }

private:
    Synth::Engine& _engine;
    Synth::PatchPartAccess& _partSlots;
    PatchStateSettings _settings;
    std::filesystem::path _libraryRoot;
    std::string _currentName;
    bool _bStarted = false;
};

}  // namespace Patch
