#pragma once

#include "Parameters/ParamGroupListener.h"
#include "patch/library/LibraryOwner.h"
#include "patch/model/FileNode.h"
#include "patch/state/EditRecorder.h"
#include "patch/state/LibraryEditor.h"
#include "patch/state/PatchStateSettings.h"
#include "records/PatchPartEvents.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ParamChangeContext;

namespace Synth {
class Engine;
class PatchPartAccess;
}  // namespace Synth

namespace Patch {

class EditorFileCommands;
class InitPatchProvider;
class Patch;
class PatchLibrary;
class PartBase;
class PatchBase;

// The synth-side owner of the patch state: the init patch and its settings, which patch is current,
// applying patches part by part to the engine, the edits of the current patch, the host's programs
// and chunk, and the parts the editor adds and removes. Built with the engine.
//
// It owns the patch library, whose patches in tree order are the host's programs (the init patch
// first); a patch restored from the host's chunk joins the library's root folder.
//
// Threads: the patch model is changed under the manager's mutex by the calls of the host's program
// and chunk, the editor and the engine's first configuration, normally all on the host's GUI thread.
// Parameter edits are heard on the thread that makes them (the host's audio thread for automation):
// they go to a wait-free recorder and reach the current patch when the manager next runs, so that
// thread never takes the mutex nor touches a patch. The manager's mutex comes before the library's
// tree mutex: the library's program walks are made holding it, and the library never calls it
// holding one of its own. No dialog or message box is shown holding it: messages asked for while it
// is held are shown once the outermost holder has released it, and a save asks its questions, and
// writes a bank's file, between two turns of it. The operations are virtual so that the plug-in's
// tests can stand in a patch state of their own.
class PatchStateManager : public PatchPartEvents,
                          public ParamGroupListener,
                          public LibraryOwner,
                          public LibraryEditor,
                          private ErrorReporter
{
public:
    // Who asks: origin 0 the system, 1 the editor, 2 the host; bAsync when the calling thread may
    // not touch windows.
    struct Context
    {
        std::uint8_t origin = 0;
        bool bAsync = false;
    };
    // Shows a warning to the user (the editor's message box).
    using WarningSink = std::function<void(const std::string&)>;

    static constexpr int s_noProgram = 255;
    static constexpr std::size_t s_maxNameLength = 24;
    static constexpr int s_maxParts = 4;

    PatchStateManager(Synth::Engine& engine, Synth::PatchPartAccess& partSlots);
    virtual ~PatchStateManager();
    PatchStateManager(const PatchStateManager&) = delete;
    PatchStateManager& operator=(const PatchStateManager&) = delete;

    // The one-time start: listens to every parameter, builds the init patch and makes it current,
    // applying it unless it is the default one with one part, and starts the library's first scan
    // of the library root and the patch folder. Later calls do nothing.
    virtual void startOnce(Context context);
    bool isStarted() const { return _bStarted.load(std::memory_order_acquire); }

    // Host programs; bAsync is the plug-in's thread test. Each starts the patch state first.
    // Programs 0 to 254 are the library's first 255 patches; 255 is the current patch while it is
    // none of them (the patch from the host's chunk, or one further down the library).
    virtual int getCurrentProgram(bool bAsync);
    // The current patch's name with its marks (" *" after an edit).
    virtual std::string getCurrentProgramName();
    // "edit" for 255; "Init" outside the programs.
    virtual std::string getProgramNameIndexed(int index, bool bAsync);
    // Loads program n (program 0 for a number beyond the library's patches); negative numbers and
    // 255 and above do nothing.
    virtual void setProgram(int index, bool bAsync);
    virtual void setProgramName(const std::string& name, bool bAsync);

    // The host chunk's body. readState makes a patch of the text, applies it and adds it to the
    // programs (a text restored before whose patch is unchanged loads that patch again, and
    // the library keeps only a few restored patches besides the current one); a text that cannot
    // be read whole raises PatchException and changes nothing.
    // Whatever follows the last part record (the host's program marker) is ignored. writeState
    // writes a patch made from the live parameters with the current patch's names and the locks,
    // so edits not saved anywhere are included.
    virtual void readState(const std::string& text, bool bAsync);
    virtual void writeState(std::ostream& os);
    // The editor's tick (the GUI thread, with the editor open): the edits made since reach the
    // current patch, and its first edit the library's lists, without waiting for a host call. It
    // never waits: while another thread holds the manager's mutex (a host's program change) it
    // answers false and the next tick takes them.
    bool collectEdits();
    // The library's patches the host lists, at most 255 (1 before the first scan has read the
    // library's folder).
    int getProgramCount();
    // Waits at most `timeout` for the library's first look at its folders.
    bool waitForScan(std::chrono::milliseconds timeout);
    PatchLibrary& getLibrary() override { return *_pLibrary; }

    // LibraryOwner.
    int getMaxParts() override { return s_maxParts; }
    int getCurrentPartIndex() override;
    void loadPatch(PatchBase& patch, const LibraryEventContext& context) override;
    // Puts a clone of the part into the current part slot (appended when the slot is the next one).
    void loadPart(PartBase& part, const LibraryEventContext& context) override;
    ErrorReporter* getErrorReporter() override { return this; }
    // Noted for the plug-in, which asks the host to read the program names again.
    void programsChanged() override { _bProgramsChanged.store(true, std::memory_order_release); }
    // Any thread, never waits: whether the programs changed since the last call.
    bool takeProgramsChanged()
    {
        return _bProgramsChanged.load(std::memory_order_acquire) &&
               _bProgramsChanged.exchange(false, std::memory_order_acq_rel);
    }

    // Applies a patch with its edits and makes it current: part 0 selected, voices stopped when the
    // settings ask for it, the Synth tree and each part read, engine parts made as needed and the
    // surplus removed last; the next block restarts every part's sources. The patch is tried on a
    // detached parameter set first, so one that raises PatchException changes nothing.
    void applyPatch(PatchBase& patch, const ParamChangeContext& context);

    // The init patch, rebuilt first when its settings changed since it was built.
    PatchBase& getInitPatch() override;
    PatchBase* tryGetInitPatch() override;
    std::unique_ptr<PartBase> copyInitPart() override;
    // A new override file (empty for the default init patch); the init patch follows at once.
    void setInitPatchPath(const std::filesystem::path& path) override;

    // PatchPartEvents: the editor's part changes take their turn under the manager's mutex; the
    // editor appended an engine part (which gets a copy of an init part) or removed one.
    void changePartsInTurn(const std::function<void()>& change) override;
    bool tryChangePartsInTurn(const std::function<void()>& change) override;
    void partAdded() override;
    void partRemoved(int index) override;

    // ParamGroupListener: records the edits of the current patch; any thread, never waits.
    Kind getKind() const override { return Kind::PatchState; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

    // The current patch with every edit made so far; the manager's thread only.
    PatchBase* getCurrentPatch();

    // The editor's "Reset": the current part (bPartOnly), or the whole current patch with its name,
    // returns to its stored form and drops its edits. Quiet leaves the refresh to the editor. A
    // patch that cannot be applied is reported and stays current.
    void revert(bool bPartOnly, bool bQuiet, bool bIgnoreLock);
    // The editor's "Rand" of the current part, recorded as edits of the current patch; with
    // bRevertFirst the part returns to its stored form first.
    void randomisePart(float amount, float variation, bool bRevertFirst, bool bIgnoreLock);

    PatchStateSettings& getSettings() { return _settings; }
    const std::filesystem::path& getLibraryRoot() const { return _libraryRoot; }
    void setLibraryRoot(std::filesystem::path root) { _libraryRoot = std::move(root); }
    void setWarningSink(WarningSink sink) { _warn = std::move(sink); }
    // The editor window's dialogs and message boxes; none (the default) while there is no editor
    // window, when saves that must ask for a file are refused and messages go to the warning sink.
    void setFileCommands(EditorFileCommands* pCommands) { _pFileCommands = pCommands; }
    // Where the editor's file dialogs start: the folder they last used, else the patch folder,
    // else the library root.
    std::filesystem::path getBrowseFolder() const;
    void setBrowseFolder(std::filesystem::path folder) { _browseFolder = std::move(folder); }
    // Runs `action` on the calling thread once it holds no scope of the manager's mutex: at once
    // when it holds none, else right after its outermost scope released the mutex (and showed the
    // messages asked for meanwhile). For a caller that must wait for another thread which may need
    // the mutex in the meantime, as the editor's wait for its rebind does.
    void runUnlocked(std::function<void()> action);

    // Test seams: the writer of the files saved (the system's, unless a test stands in one that
    // shows when a write has begun), and a watch told on the saving thread, with the mutex
    // released, as a save begins to wait for its file's save lock (false) and stops waiting (true).
    void setFileWriter(FileWriter& writer) { _pWriter = &writer; }
    void setSaveLockWatch(std::function<void(bool bWaited)> watch) { _saveLockWatch = std::move(watch); }

    // The editor's "Save..." menu: "Save bank" and "Save patch" (each enabled by its query) and
    // "Copy to new patch". A save writes the file whole or not at all; a failure is shown and
    // changes nothing.
    bool currentBankNeedsSave();
    bool currentPatchNeedsSave();
    bool saveCurrentBank();
    bool saveCurrentPatch();
    void copyToNewPatch();
    // The editor's open command: puts a patch, bank or System Exclusive file into the library and,
    // when asked, loads it. 0 added, 1 already in the library, 2 unreadable or of no known type
    // (openFileMessage gives the user's text for the last two).
    int openFile(const std::filesystem::path& path, bool bActivate);

    // LibraryEditor.
    void renamePart(PatchBase& patch, int index, const std::string& name) override;
    void renamePatch(PatchBase& patch, const std::string& name, const LibraryEventContext& context) override;
    void renameBank(FileNode& bank, const std::string& name) override;
    std::filesystem::path saveBank(const TreePathT& path) override;
    std::filesystem::path savePatch(const TreePathT& path) override;
    void newBank(TreePathT& path) override;
    void removeNode(const TreePathT& path) override;
    void openFileDialog() override;
    int insertPatches(const std::vector<LibraryNode*>& patches, FileNode& bank, int index,
                      bool bReplace) override;
    int deletePatches(FileNode& bank, const std::set<int>& indices) override;
    void movePatches(FileNode& bank, int dropIndex, const std::set<int>& indices) override;
    int insertParts(const std::vector<LibraryNode*>& parts, PatchBase& patch, int index,
                    bool bReplace) override;
    int deleteParts(PatchBase& patch, const std::set<int>& indices) override;
    void moveParts(PatchBase& patch, int dropIndex, const std::set<int>& indices) override;
    int getPatchFolderChange() override;
    std::shared_future<void> rescanPatchFolder(int code) override;
    IntRangeParam& getInitPartsParameter() override { return _settings.getInitPartsParam(); }
    std::filesystem::path getPatchFolder() override { return _settings.getPatchFolder(); }
    void setPatchFolder(const std::filesystem::path& path) override { _settings.setPatchFolder(path); }
    std::filesystem::path getOverrideInitPatchPath() override { return _settings.getOverrideInitPatchPath(); }

protected:
    Synth::Engine& getEngine() { return _engine; }
    Synth::PatchPartAccess& getPartSlots() { return _partSlots; }

private:
    void start(Context context);
    void applyLocked(PatchBase& patch, const ParamChangeContext& context);
    void revertLocked(bool bPartOnly, const ParamChangeContext& context);
    void buildInitPatch();
    void refreshInitPatch();
    // Applies the init patch after it was rebuilt, falling back to the default init patch when the
    // override file cannot be applied.
    void applyInitPatch(const ParamChangeContext& context);
    bool isInitUpToDate() const;
    void drainEdits();
    void warn(const std::string& text);
    // Shows a message now: the editor's message box, else the warning sink.
    void showMessage(const std::string& text, int kind);
    // The manager's mutex for a scope; the messages asked for meanwhile are shown once the outermost
    // scope on this thread has released it.
    class StateLock
    {
    public:
        explicit StateLock(PatchStateManager& manager);
        // Only when the mutex is free (or this thread holds it already).
        StateLock(PatchStateManager& manager, std::try_to_lock_t);
        ~StateLock();
        StateLock(const StateLock&) = delete;
        StateLock& operator=(const StateLock&) = delete;
        bool ownsLock() const { return _bOwns; }

    private:
        PatchStateManager& _manager;
        const bool _bOwns = true;
    };
    bool holdsLock() const
    {
        return _lockHolder.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // What a save asks for with the manager's mutex released: of the user, the file for the save
    // dialog, or whether to overwrite a loaded patch with edits; of the system, the save lock of
    // the file it writes (`target`); and the answers so far.
    struct SaveQuestion
    {
        enum Kind
        {
            None,
            File,
            Overwrite,
            Lock,
            // Of the system too: the bytes made (`write`) to be written to their file.
            Write,
        } kind = None;
        std::filesystem::path folder;
        std::string name;
        std::filesystem::path extension;
        std::filesystem::path target{};
        FileNode::SaveText write{};
        // The node the bytes were made of, compared with the one found on the next turn, never
        // followed.
        const LibraryNode* pWriting = nullptr;
    };
    struct SaveAnswers
    {
        std::filesystem::path chosen;
        bool bOverwriteConfirmed = false;
        // The bytes written, with the new file's stamp, and the node they were made of.
        bool bWritten = false;
        FileNode::SaveText written{};
        const LibraryNode* pWritten = nullptr;
    };
    using SaveAttempt = std::function<std::filesystem::path(const SaveAnswers&, SaveQuestion&)>;
    // Runs a save holding the mutex, asking its questions in between with the mutex released (the
    // tree may change meanwhile: each attempt looks its nodes up again). The save lock of the file
    // is taken before the mutex, and waited for without it, so that a host call never waits for
    // another process's save; it is let go before any message of the save is shown. The bytes of a
    // bank or patch are made holding the mutex and written without it, under the file's save lock, so that a host
    // call never waits for the disk either while two saves of one file never interleave; the
    // attempt then records under the mutex what the file holds.
    std::filesystem::path saveAsking(const SaveAttempt& attempt);
    // What waits for the release of the outermost scope of the mutex: messages to show, then
    // actions to run.
    struct Deferred
    {
        std::vector<std::pair<std::string, int>> messages;
        std::vector<std::function<void()>> actions;
    };
    // Under the mutex: what waits for its release when this scope is the outermost, taken to run
    // later (by runDeferred) instead.
    Deferred takeDeferred();
    void runDeferred(const Deferred& deferred);
    // Saving.
    enum class PatchSaveMode
    {
        InPlace,
        MovedFile,
        Overwrite,
        NewFile,
    };
    bool holdsSaveLockOf(const std::filesystem::path& target, SaveQuestion& question);
    std::filesystem::path saveBankLocked(TreePathT path, const SaveAnswers& answers, SaveQuestion& question);
    std::filesystem::path savePatchLocked(TreePathT path, const SaveAnswers& answers, SaveQuestion& question);
    void placeSavedBank(TreePathT& path, FileNode& bank, bool bCurrentBank, int currentIndex);
    void placeMovedPatch(TreePathT& path, PatchBase& patch);
    // Editing: a changed current patch applied again; the library told that a node changed.
    void reapplyIfCurrent(PatchBase& patch);
    void notifyChanged(LibraryNode* pNode);
    // Before the current patch's node leaves the tree: the init patch becomes current.
    void leaveCurrentIfInside(const TreePathT& path);
    void messageBox(const std::string& text, int kind) override;
    // Takes a finished scan: the host is asked to read the programs again.
    void collectScan();

    Synth::Engine& _engine;
    Synth::PatchPartAccess& _partSlots;
    PatchStateSettings _settings;
    std::filesystem::path _libraryRoot;
    WarningSink _warn;
    // Recursive: a host may call back into the programs from inside the display update that a
    // manager operation asks for. It is also the one owner of part-count changes: the engine's
    // parts are added and removed only while it is held, by a patch applied or the editor's part
    // list (changePartsInTurn). Lock order: a save's lock of its file (SaveLock, waited for before
    // this mutex is taken and held, without it, while a bank's bytes go to the disk; no host call
    // takes it), then this mutex, then the editor part list's row record,
    // then the engine mutex, then a part's; this mutex also comes before the library's (tree >
    // listener set > path map > current > folder). Never held across a dialog, a message box, a
    // call into the host or a wait on another thread (those are deferred to its release).
    std::recursive_mutex _mutex;
    // The thread holding the mutex, how deep, and the messages and actions waiting for its release
    // (the last three under the mutex).
    std::atomic<std::thread::id> _lockHolder{};
    int _lockDepth = 0;
    std::vector<std::pair<std::string, int>> _deferredMessages;
    std::vector<std::function<void()>> _deferredActions;
    std::unique_ptr<InitPatchProvider> _pInit;
    PatchBase* _pCurrent = nullptr;
    EditRecorder _edits;
    // Whether the current patch showed unsaved changes when the manager last looked, so that the
    // editor's first edit after that asks the host to show the new mark.
    std::atomic<bool> _bShownEdited{false};
    std::atomic<bool> _bStarted{false};
    std::atomic<bool> _bProgramsChanged{false};
    std::shared_future<void> _scanFuture;
    EditorFileCommands* _pFileCommands = nullptr;
    std::filesystem::path _browseFolder;
    FileWriter* _pWriter = &FileWriter::system();
    std::function<void(bool)> _saveLockWatch;
    // Last: it goes first, stopping its worker, which loads patches through this object.
    std::unique_ptr<PatchLibrary> _pLibrary;
};

}  // namespace Patch
