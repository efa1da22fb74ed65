#pragma once

#include "patch/PatchPartEvents.h"
#include "patch/PatchStateSettings.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

struct ParamChangeContext;

namespace Synth {
class Engine;
class PatchPartAccess;
}  // namespace Synth

namespace Patch {

struct PatchText;

// The synth-side owner of the patch state: the settings of the init patch and the patch folders,
// the one-time start, the host's programs and chunk, applying a patch to the engine, and the parts
// the editor adds and removes. Built with the engine. Its operations are virtual so that the
// plug-in's tests can stand in a patch state of their own.
//
// There is no patch library yet, so there are no programs: the current patch is program 0 (the
// init patch, named "Init") until a chunk from the host makes it program 255; every other program
// is named "Init", program 255 "edit", and setProgram loads nothing. The init patch is the synth
// as built: the one-time start applies nothing.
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

    static constexpr int s_noProgram = 255;
    static constexpr std::size_t s_maxNameLength = 24;

    PatchStateManager(Synth::Engine& engine, Synth::PatchPartAccess& partSlots);
    virtual ~PatchStateManager();
    PatchStateManager(const PatchStateManager&) = delete;
    PatchStateManager& operator=(const PatchStateManager&) = delete;

    // The one-time start; later calls do nothing.
    virtual void startOnce(Context context);
    bool isStarted() const { return _bStarted; }

    // Host programs; bAsync is the plug-in's thread test. Each starts the patch state first.
    virtual int getCurrentProgram(bool bAsync);
    virtual std::string getCurrentProgramName();
    virtual std::string getProgramNameIndexed(int index, bool bAsync);
    virtual void setProgram(int index, bool bAsync);
    virtual void setProgramName(const std::string& name, bool bAsync);

    // The host chunk's body. readState applies a patch text (whatever follows its last part record,
    // the host's program marker, is ignored) and makes it the current patch, from the host; a text
    // that cannot be read raises PatchException and changes nothing. writeState writes the live
    // state as a patch text, so edits not saved anywhere are included.
    virtual void readState(const std::string& text, bool bAsync);
    virtual void writeState(std::ostream& os);

    // Applies a patch to the synth: part 0 selected first, voices stopped when the settings ask
    // for it, the Synth tree and each part read, engine parts made as needed and the surplus
    // removed last; the next block restarts every part's sources.
    virtual void applyPatch(const PatchText& patch, const ParamChangeContext& context);

    // PatchPartEvents: the editor added or removed a part of the current patch.
    void partAdded() override;
    void partRemoved(int index) override;

    PatchStateSettings& getSettings() { return _settings; }
    const std::filesystem::path& getLibraryRoot() const { return _libraryRoot; }
    void setLibraryRoot(std::filesystem::path root) { _libraryRoot = std::move(root); }
    bool isCurrentFromHost() const { return _bFromHost; }

protected:
    Synth::Engine& getEngine() { return _engine; }
    Synth::PatchPartAccess& getPartSlots() { return _partSlots; }

private:
    Synth::Engine& _engine;
    Synth::PatchPartAccess& _partSlots;
    PatchStateSettings _settings;
    std::filesystem::path _libraryRoot;
    // The current patch: its name and its parts' names.
    std::string _currentName;
    std::vector<std::string> _partNames;
    bool _bStarted = false;
    bool _bFromHost = false;
};

}  // namespace Patch
