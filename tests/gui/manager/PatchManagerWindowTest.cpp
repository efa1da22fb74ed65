// The patch manager window under Wine over a real patch state and library in a temporary folder:
// showing and hiding, the path checks, the scan poll, new banks and renaming, deleting with its
// refusals, saving, and dragging patches into a bank through the window's OLE drop target.
#include "../GuiTestSupport.h"
#include "../TextSurvey.h"

#include "../../editor/LibraryModelFixture.h"

#include "editor/manager/PatchManagerWindow.h"
#include "editor/manager/logic/ManagerTexts.h"
#include "patch/library/DirNode.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/FileNode.h"
#include "patch/model/PatchBase.h"
#include "patch/state/EditorFileCommands.h"
#include "patch/state/LibraryEditor.h"
#include "patch/state/PatchStateManager.h"
#include "platform/ui/DialogService.h"
#include "synth/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Editor::PatchManagerWindow;
using guitest::pump;
using guitest::pumpUntil;

// The editor's save dialog, answered by the test.
class ScriptedCommands final : public Patch::EditorFileCommands
{
public:
    void openFileDialog() override {}
    // Counts the call and returns whatever the test put in saveAnswer, an empty path until then,
    // so a test can check both that the dialog was asked for and where the file went.
    fs::path saveFileDialog(const fs::path&, const std::string&, const fs::path&) override
    {
        ++saveDialogs;
        return saveAnswer;
    }
    int messageBox(const std::string& text, int) override
    {
        messages.push_back(text);
        return Ok;
    }
    fs::path saveAnswer;
    int saveDialogs = 0;
    std::vector<std::string> messages;
};

// The system's dialogs, answered by the test.
class ScriptedDialogs : public ui::DialogService
{
public:
    fs::path openFile(HWND, const std::vector<ui::FileFilter>&, const fs::path&, const std::wstring&) override
    {
        return fileAnswer;
    }
    fs::path saveFile(HWND, const std::vector<ui::FileFilter>&, const std::wstring&, const fs::path&,
                      const std::wstring&) override
    {
        // An empty path, as no test here saves through this dialog; the patch saves go through
        // ScriptedCommands instead.
        return {};
    }
    fs::path pickFolder(HWND, const fs::path&) override { return folderAnswer; }
    int messageBox(HWND, const std::string& text, const char*, UINT) override
    {
        // The text is kept before answering, so a test can check what the user would have read;
        // the answer is the same for whatever is asked.
        messages.push_back(text);
        return IDYES;
    }
    fs::path fileAnswer;
    fs::path folderAnswer;
    std::vector<std::string> messages;
};

// The patch state's editing operations, with a scan that can be made to fail.
class EditorOps final : public Patch::LibraryEditor
{
public:
    // Holds a reference, not a copy: the engine that owns the state must outlive this object,
    // which is why TearDown resets ops before engine.
    explicit EditorOps(Patch::PatchStateManager& state) : s(state) {}
    void renamePart(Patch::PatchBase& p, int i, const std::string& n) override { s.renamePart(p, i, n); }
    void renamePatch(Patch::PatchBase& p, const std::string& n, const Patch::LibraryEventContext& c) override
    {
        s.renamePatch(p, n, c);
    }
    void renameBank(Patch::FileNode& b, const std::string& n) override { s.renameBank(b, n); }
    fs::path saveBank(const Patch::TreePathT& p) override { return s.saveBank(p); }
    fs::path savePatch(const Patch::TreePathT& p) override { return s.savePatch(p); }
    void newBank(Patch::TreePathT& p) override { s.newBank(p); }
    void removeNode(const Patch::TreePathT& p) override { s.removeNode(p); }
    void openFileDialog() override { s.openFileDialog(); }
    int insertPatches(const std::vector<Patch::LibraryNode*>& v, Patch::FileNode& b, int i, bool r) override
    {
        return s.insertPatches(v, b, i, r);
    }
    int deletePatches(Patch::FileNode& b, const std::set<int>& i) override { return s.deletePatches(b, i); }
    void movePatches(Patch::FileNode& b, int d, const std::set<int>& i) override { s.movePatches(b, d, i); }
    int insertParts(const std::vector<Patch::LibraryNode*>& v, Patch::PatchBase& p, int i, bool r) override
    {
        return s.insertParts(v, p, i, r);
    }
    int deleteParts(Patch::PatchBase& p, const std::set<int>& i) override { return s.deleteParts(p, i); }
    void moveParts(Patch::PatchBase& p, int d, const std::set<int>& i) override { s.moveParts(p, d, i); }
    int getPatchFolderChange() override { return s.getPatchFolderChange(); }
    std::shared_future<void> rescanPatchFolder(int code) override
    {
        // The flag is read at each call, so a test can scan successfully first and then set it to
        // make the next scan fail.
        if (!bFailScan)
            return s.rescanPatchFolder(code);
        // Builds a future that is already finished with an exception. The shared state outlives
        // the local promise, and since the promise was fulfilled before it goes, the window meets
        // "disk gone" and not a broken promise error.
        std::promise<void> failed;
        failed.set_exception(std::make_exception_ptr(std::runtime_error("disk gone")));
        return failed.get_future().share();
    }
    IntRangeParam& getInitPartsParameter() override { return s.getInitPartsParameter(); }
    fs::path getPatchFolder() override { return s.getPatchFolder(); }
    void setPatchFolder(const fs::path& p) override { s.setPatchFolder(p); }
    fs::path getOverrideInitPatchPath() override { return s.getOverrideInitPatchPath(); }
    void setInitPatchPath(const fs::path& p) override { s.setInitPatchPath(p); }
    Patch::PatchLibrary& getLibrary() override { return s.getLibrary(); }

    Patch::PatchStateManager& s;
    bool bFailScan = false;
};

// A block offered under the private format, as OLE hands it to the drop target.
struct OfferedData
{
    // The check is an EXPECT because a fatal assertion returns from its function, which a
    // constructor does not allow.
    OfferedData(const void* pBytes, std::size_t size)
    {
        EXPECT_TRUE(data.cacheBytes(ui::s_privateFormat, pBytes, size));
    }
    // Lets a test hand over the byte array of a drag record whole, with its size taken from the
    // array's type.
    template <std::size_t N>
    explicit OfferedData(const std::array<std::uint8_t, N>& record)
        : OfferedData(record.data(), record.size())
    {}
    // Declared before view, which is built from its address: members are constructed in this order
    // and destroyed in reverse, so the view never outlasts its source.
    ui::DataSource data;
    ui::DataObjectView view{&data};
};

// Builds the text of a bank whose patches are named after its first letter: "Open" with 12 gives
// O01 to O12, each with the two parts a and b. The tests count on these names and on the two
// parts.
std::string numberedBank(const std::string& name, int count)
{
    std::vector<std::string> patches;
    for (int i = 1; i <= count; ++i)
        patches.push_back(LibraryModelTest::numbered(name.substr(0, 1), i));
    return LibraryModelTest::bankWithParts(name, false, patches, "ab");
}

// Widens byte by byte, so it gives the right text for ASCII only. The expected messages that
// contain a file path therefore need a temporary folder with an ASCII path.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Writes a small library to disk, scans it with a real engine and puts scripted dialogs in front
// of the window. The lists are addressed by key: 0 and 1 are the source's banks/patches and parts,
// 2 and 3 the destination's. Each test calls open() itself, so it can prepare state first.
class PatchManagerWindowTest : public LibraryTest::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The files must be on disk before startOnce below, because the tests look for them in the
        // library right after the first scan. The sizes matter too: Open has room for more
        // patches, while Full with 63 cannot take three at its last position.
        LibraryTest::writeFile(folder / "Open.svpb", numberedBank("Open", 12));
        LibraryTest::writeFile(folder / "Full.svpb", numberedBank("Full", 63));
        // Three parts x, y and z, one more than the patches in the banks hold, so a drop can be
        // told apart by part name and can overfill a patch.
        LibraryTest::writeFile(folder / "Loose.svp", Patch::Test::patchText("xyz", "Loose"));
        fs::create_directories(folder / "Sub");
        LibraryTest::writeFile(folder / "Sub" / "In.svp", Patch::Test::patchText("a", "In"));
        engine = std::make_unique<Synth::Engine>();
        // The root and the file commands are set before startOnce, so the first scan already runs
        // over the temporary folder.
        state().setLibraryRoot(folder);
        state().setFileCommands(&commands);
        state().startOnce({});
        // The scan is waited for here, so each test begins with a filled library and a known
        // program count; ten seconds only bound a hang.
        ASSERT_TRUE(state().waitForScan(std::chrono::seconds(10)));
        ops = std::make_unique<EditorOps>(state());
        // The service is given the address of a fixture member, so TearDown has to take it out
        // again before the fixture goes.
        ui::DialogService::install(&dialogs);
    }

    void TearDown() override
    {
        // The order is that of use: the window was built on ops, ops refers to the state inside
        // the engine, and the engine works on the temporary folder that the base class cleans up
        // last.
        window.reset();
        ui::DialogService::install(nullptr);
        ops.reset();
        engine.reset();
        TempFolderTest::TearDown();
    }

    Patch::PatchStateManager& state() { return engine->getPatchState(); }
    Patch::PatchLibrary& library() { return state().getLibrary(); }

    PatchManagerWindow& open()
    {
        window = std::make_unique<PatchManagerWindow>(*ops);
        // The size is that of the client area at the run's scale. AdjustWindowRectEx then grows it
        // by caption and borders, so the style flags given there decide how much is left for the
        // controls.
        RECT r = guitest::scaled(RECT{0, 0, 650, 650});
        AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_CONTROLPARENT);
        // Adding the frame leaves the left and top edges negative. With -4 and -23, for example,
        // the rectangle moves 4 right and 23 down, which puts the whole frame on the screen from
        // its origin.
        OffsetRect(&r, -r.left, -r.top);
        EXPECT_TRUE(window->create(nullptr, r));
        ShowWindow(window->hwnd(), SW_SHOW);
        // Raised to the top without moving or resizing, so that screenshots and real mouse input
        // meet this window and not one lying over it.
        SetWindowPos(window->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        pump();
        return *window;
    }

    // The row of the item named so in a banks/patches list; -1 when none is.
    int rowNamed(int key, const std::string& name)
    {
        // Keys below 2 belong to the source side and the others to the destination; the key is
        // also passed on, since one model serves both lists of its side.
        Editor::LibraryListModel& model = key < 2 ? window->sourceModel() : window->destModel();
        const int count = model.itemCount(static_cast<std::uint64_t>(key), false);
        for (int i = 0; i < count; ++i)
            if (model.item(static_cast<std::uint64_t>(key), i)->text(0) == name)
                return i;
        return -1;
    }

    // Enters the bank named so on one side (a bank row is selected, then entered).
    void enterBank(int key, const std::string& name)
    {
        const int row = rowNamed(key, name);
        ASSERT_GE(row, 0) << name;
        window->list(key).select(row);
        // Not a repeat by mistake: the first call only selects the row, and choosing the row that
        // is already selected is what enters the bank.
        window->list(key).select(row);
        pump();
        // A fatal assertion leaves only this helper, not the test that called it; the failure is
        // still recorded, but the caller runs on.
        ASSERT_NE((key < 2 ? window->sourceModel() : window->destModel()).shownBank(), nullptr) << name;
    }

    // A quick right click: back up one level.
    void goBack(int key)
    {
        // Press and release are sent back to back at the same point, so that neither a hold nor a
        // movement lies between them.
        SendMessageW(window->list(key).hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
        SendMessageW(window->list(key).hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
        pump();
    }

    // Sends the notification of a click without the click itself: the focus does not move and the
    // button's enabled state is not consulted. Tests that depend on either must set the focus or
    // check IsWindowEnabled themselves.
    void command(UINT id) { SendMessageW(window->hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    // Replaces the whole text in one step, so the window judges the finished path and not each
    // half-typed one.
    void type(HWND edit, const std::wstring& text)
    {
        SetWindowTextW(edit, text.c_str());
        pump();
    }

    std::wstring message() { return window->messageText(); }

    // A point in the window's client area over list key, at a fraction of its height.
    POINT pointIn(int key, double fraction)
    {
        RECT r{};
        GetClientRect(window->list(key).hwnd(), &r);
        // Passing two points converts both corners of the rectangle from the list's coordinates to
        // the window's, which are the ones the drop target's calls take here.
        MapWindowPoints(window->list(key).hwnd(), window->hwnd(), reinterpret_cast<POINT*>(&r), 2);
        // With the list's top at 100 and its bottom at 300, a fraction of 0.375 gives y = 100 + 75
        // = 175; x is the middle of the list.
        return {(r.left + r.right) / 2, r.top + static_cast<int>((r.bottom - r.top) * fraction)};
    }

    std::unique_ptr<Synth::Engine> engine;
    std::unique_ptr<EditorOps> ops;
    ScriptedCommands commands;
    ScriptedDialogs dialogs;
    std::unique_ptr<PatchManagerWindow> window;
};

}  // namespace

TEST_F(PatchManagerWindowTest, ShowingStartsBothSidesAtTheRootAndClosingOnlyHides)
{
    PatchManagerWindow& w = open();
    // The library was already scanned in SetUp, so the window greets with the number of programs
    // found and does not need a scan of its own.
    EXPECT_EQ(message(), wide(Editor::scannedText(library().programCount())));
    EXPECT_GE(rowNamed(0, "Open"), 0);
    EXPECT_GE(rowNamed(2, "Open"), 0);
    EXPECT_TRUE(IsWindowEnabled(w.button(PatchManagerWindow::newBankId).hwnd()));
    // At the root no bank is open or selected and nothing has been changed, so there is nothing to
    // save.
    EXPECT_FALSE(IsWindowEnabled(w.button(PatchManagerWindow::saveBankId).hwnd()));

    enterBank(2, "Open");
    EXPECT_FALSE(IsWindowEnabled(w.button(PatchManagerWindow::newBankId).hwnd())) << "a bank holds no banks";
    // WM_CLOSE must leave the handle alive and only hide it. Showing the same window again is then
    // what brings the destination back from the bank to the root.
    SendMessageW(w.hwnd(), WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(IsWindow(w.hwnd()));
    EXPECT_FALSE(IsWindowVisible(w.hwnd()));
    ShowWindow(w.hwnd(), SW_SHOW);
    pump();
    EXPECT_EQ(w.destModel().shownBank(), nullptr) << "back at the root";
    EXPECT_TRUE(IsWindowEnabled(w.button(PatchManagerWindow::newBankId).hwnd()));

    // A click on a source patch row shows its file on the path line.
    const int loose = rowNamed(0, "Loose");
    ASSERT_GE(loose, 0);
    // Calls the handler as the list would, with the result of the model's own selection, so the
    // path line is tested without mouse input.
    w.onSelectionChanged(0, loose, w.sourceModel().select(0, loose));
    EXPECT_EQ(w.pathText(), (folder / "Loose.svp").wstring());

    w.onFocusChanged(1, true);
    SendMessageW(w.hwnd(), WM_COMMAND, PatchManagerWindow::instructionsId, 0);
    // Exactly one message also shows that nothing before this point, neither opening, closing nor
    // showing again, raised a dialog.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], Editor::s_managerInstructions);
}

// Typed paths and picked paths go through the same checks. A refused path leaves the stored
// setting as it was, so each refusal is checked on the message line and in the patch state.
TEST_F(PatchManagerWindowTest, ThePatchFolderMustBeAnExistingFolderAndTheInitPatchAPatchFile)
{
    PatchManagerWindow& w = open();
    // The name mixes Latin and Chinese characters, which no single ANSI code page of the usual
    // Western kind can hold, so a path narrowed on its way to the state would come back changed.
    const fs::path wideFolder = folder / fs::path(u8"Klänge 音色");
    fs::create_directories(wideFolder);
    // Its content comes from the same helper as that of Loose.svp, so the capital letters of the
    // extension are all that is left to refuse it for.
    LibraryTest::writeFile(folder / "Upper.SVP", Patch::Test::patchText("a", "Upper"));

    type(w.patchDirEdit(), (folder / "nowhere").wstring());
    EXPECT_EQ(message(), L"That directory doesn't exist");
    type(w.patchDirEdit(), (folder / "Loose.svp").wstring());
    EXPECT_EQ(message(), wide(Editor::s_notAFolderText));
    EXPECT_TRUE(state().getPatchFolder().empty()) << "a file is never the patch folder";
    type(w.patchDirEdit(), wideFolder.wstring());
    EXPECT_EQ(message(), L"");
    EXPECT_EQ(state().getPatchFolder(), wideFolder) << "every character of the path is kept";
    // The scan button's caption follows the setting: "Rescan" while a patch folder is set and
    // "Scan" once the field is emptied.
    EXPECT_EQ(w.button(PatchManagerWindow::scanId).getWindowText(), "Rescan");
    type(w.patchDirEdit(), L"");
    EXPECT_TRUE(state().getPatchFolder().empty());
    EXPECT_EQ(w.button(PatchManagerWindow::scanId).getWindowText(), "Scan");

    // The folder picker answers through the dialog seam.
    dialogs.folderAnswer = folder / "Sub";
    command(PatchManagerWindow::patchDirBrowseId);
    pump();
    EXPECT_EQ(state().getPatchFolder(), folder / "Sub");

    type(w.initPatchEdit(), (folder / "Upper.SVP").wstring());
    EXPECT_EQ(message(), L"Not a valid Solvane FM patch file");
    // The refused file never reached the state; the accepted one below both sets the path and
    // clears the message.
    EXPECT_TRUE(state().getOverrideInitPatchPath().empty());
    dialogs.fileAnswer = folder / "Loose.svp";
    command(PatchManagerWindow::initPatchBrowseId);
    pump();
    EXPECT_EQ(message(), L"");
    EXPECT_EQ(state().getOverrideInitPatchPath(), folder / "Loose.svp");
}

TEST_F(PatchManagerWindowTest, RescanIsPolledUntilDoneAndAFailedScanIsShownOnTheMessageLine)
{
    PatchManagerWindow& w = open();
    type(w.patchDirEdit(), (folder / "Sub").wstring());
    command(PatchManagerWindow::scanId);
    // The command returns while the scan is still being waited for: the text and the running poll
    // are there before any message has been pumped.
    EXPECT_EQ(message(), L"Scanning patches, please wait...");
    EXPECT_TRUE(w.isScanPolled());
    // Messages go on being handled during the wait, which the window's poll needs to notice the
    // end. The 20 seconds are an upper bound, not a delay.
    ASSERT_TRUE(pumpUntil([&] { return !w.isScanPolled(); }, std::chrono::seconds(20)));
    // The count is read after the scan has ended, so the expected text is made from the library as
    // the rescan left it.
    EXPECT_EQ(message(), wide(Editor::scanDoneText(library().programCount())));

    // A scan that ends in an error stops the poll and says so; the window procedure goes on.
    ops->bFailScan = true;
    command(PatchManagerWindow::scanId);
    ASSERT_TRUE(pumpUntil([&] { return !w.isScanPolled(); }, std::chrono::seconds(20)));
    // The exception's own text must come through from the future to the message line, so a user
    // learns why the scan failed.
    EXPECT_EQ(message(), wide(Editor::scanFailedText("disk gone")));
    EXPECT_TRUE(IsWindow(w.hwnd()));
}

TEST_F(PatchManagerWindowTest, NewBankOpensItsNameForEditingAndARenameReachesTheBank)
{
    PatchManagerWindow& w = open();
    command(PatchManagerWindow::newBankId);
    pump();
    // The node is fetched before the rename and read after it, so the test shows that the name
    // reaches this very bank.
    Patch::LibraryNode* pBank = w.destModel().selectedBank();
    ASSERT_NE(pBank, nullptr);
    ASSERT_GE(w.list(2).renamingItem(), 0) << "the new bank's name is open for editing";
    HWND box = w.list(2).renameBox().hwnd();
    SetWindowTextA(box, "Pads");
    SendMessageA(box, WM_KEYDOWN, VK_RETURN, 1);
    // The value is that of a real key release: repeat count 1, with bits 30 and 31 set for a key
    // that was down and is now going up.
    SendMessageA(box, WM_KEYUP, VK_RETURN, 0xC0000001);
    pump();
    EXPECT_EQ(static_cast<Patch::FileNode*>(pBank)->getName(), "Pads");
}

// Walks through the refusals from a patch to its parts to a whole bank. The return value says
// whether anything was deleted, and it can be true even when a message reports that something had
// to stay.
TEST_F(PatchManagerWindowTest, DeletingRefusesThePlayingPatchTheLastPartAndBanksThatHoldPatches)
{
    PatchManagerWindow& w = open();
    enterBank(2, "Open");
    Patch::FileNode* pBank = w.destModel().shownBank();
    w.list(2).select(0);
    // Makes the selected row the playing patch; without this the deletion below would have no
    // reason to be refused.
    library().activateForEditor(w.destModel().pathToSelection());
    pump();
    ASSERT_TRUE(w.destModel().patchAt(0)->isCurrent());
    EXPECT_FALSE(w.onDelete(2, {0}));
    EXPECT_EQ(message(), L"Can't delete the currently active patch");
    EXPECT_EQ(pBank->getPatchCount(), 12);

    w.list(2).select(3);
    // Row 3 is not the playing patch, so the same call now succeeds and the bank goes from 12
    // patches to 11.
    EXPECT_TRUE(w.onDelete(2, {3}));
    EXPECT_EQ(pBank->getPatchCount(), 11);

    // Every part of a patch: the last one stays.
    Patch::PatchBase* pPatch = w.destModel().selectedPatch();
    ASSERT_NE(pPatch, nullptr);
    // The patch has two parts and both are asked for. One goes, so the call returns true, and the
    // other stays, so the message appears all the same.
    EXPECT_TRUE(w.onDelete(3, {0, 1}));
    EXPECT_EQ(message(), L"A patch needs at least one part");
    EXPECT_EQ(pPatch->getPartCount(), 1);

    // Back at the root: a bank with patches stays, a new empty one goes.
    goBack(2);
    ASSERT_EQ(w.destModel().shownBank(), nullptr);
    w.list(2).select(rowNamed(2, "Open"));
    EXPECT_FALSE(w.onDelete(2, {rowNamed(2, "Open")}));
    command(PatchManagerWindow::newBankId);
    pump();
    // Escape closes the name box the new bank opened with, so the deletion that follows does not
    // run into a rename in progress.
    SendMessageA(w.list(2).renameBox().hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
    pump();
    // Counted with the new bank already in the list, so its removal must give exactly one less.
    const int before = w.destModel().itemCount(2, false);
    ASSERT_NE(w.destModel().selectedBank(), nullptr);
    EXPECT_TRUE(w.onDelete(2, {w.destModel().selectedRow()}));
    EXPECT_EQ(w.destModel().itemCount(2, false), before - 1);
}

TEST_F(PatchManagerWindowTest, SaveActsOnTheLastFocusedListWhenTheButtonTookTheFocus)
{
    PatchManagerWindow& w = open();
    enterBank(2, "Open");
    Patch::FileNode* pBank = w.destModel().shownBank();
    w.list(2).select(1);
    // The rename gives the bank an unsaved change, without which the Save button would have
    // nothing to act on.
    w.onRename(2, 1, "Renamed");
    SetFocus(w.list(2).hwnd());
    pump();
    ASSERT_TRUE(IsWindowEnabled(w.button(PatchManagerWindow::saveBankId).hwnd()));
    // The press moves the focus away from the list before the command arrives.
    SetFocus(w.button(PatchManagerWindow::saveBankId).hwnd());
    pump();
    // command() moves no focus, so the SetFocus before it plays the part of the press: by now the
    // button has the focus and the window must remember the list.
    command(PatchManagerWindow::saveBankId);
    pump();
    EXPECT_EQ(message(), wide(Editor::savedText(folder / "Open.svpb")));
    EXPECT_FALSE(pBank->hasUnsavedChanges());
    // Read back from disk, since a cleared change mark alone would not show that the new name was
    // written.
    std::ifstream file(folder / "Open.svpb", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Renamed"), std::string::npos);

    // A bank's patch is saved to a file of its own, chosen through the editor's save dialog.
    commands.saveAnswer = folder / "Own.svp";
    SetFocus(w.list(2).hwnd());
    pump();
    ASSERT_TRUE(IsWindowEnabled(w.button(PatchManagerWindow::savePatchId).hwnd()));
    SetFocus(w.button(PatchManagerWindow::savePatchId).hwnd());
    command(PatchManagerWindow::savePatchId);
    pump();
    // One dialog in all: saving the bank above went straight to its existing file, and only the
    // patch, which has no file of its own, asked for a path.
    EXPECT_EQ(commands.saveDialogs, 1);
    EXPECT_TRUE(fs::exists(folder / "Own.svp"));
    EXPECT_EQ(message(), wide(Editor::savedText(folder / "Own.svp")));
}

// Drives the drop target's calls directly, without OLE's drag loop. prepareDrag opens a drag and
// returns its record, the record is offered as data, and endDrag closes the drag, after which the
// same record counts for nothing.
TEST_F(PatchManagerWindowTest, ADragInsertsTwoPatchesIntoABankAndIsRefusedOverTheLimit)
{
    PatchManagerWindow& w = open();
    enterBank(0, "Open");
    enterBank(2, "Open");
    Patch::FileNode* pBank = w.destModel().shownBank();

    const auto record = w.prepareDrag(0, {0, 1});
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(message(), L"2 Patches selected");
    OfferedData offered(*record);
    ui::DataObjectView& view = offered.view;
    // A twentieth of the way down lies in the first row, so the drop goes in at position 0.
    const POINT over = pointIn(2, 0.05);
    EXPECT_EQ(w.dropTarget().onDragOver(view, 0, over), Editor::s_dropInsert);
    // Control asks for a replacement, which needs a single source row; with two the answer is no
    // effect at all, not a fall back to insertion.
    EXPECT_EQ(w.dropTarget().onDragOver(view, MK_CONTROL, over), DROPEFFECT_NONE) << "two rows never replace";
    EXPECT_TRUE(w.dropTarget().onDrop(view, Editor::s_dropInsert, over));
    pump();
    // 12 + 2 = 14. The bank began with O01 and O02 before the drop as well, so the count is what
    // shows that two patches were added.
    EXPECT_EQ(pBank->getPatchCount(), 14);
    EXPECT_EQ(w.destModel().patchAt(0)->getName(), "O01");
    EXPECT_EQ(w.destModel().patchAt(1)->getName(), "O02");
    w.endDrag();

    // A stale drag's record, and another source's block under the same format, are no record.
    EXPECT_EQ(w.dropTarget().onDragOver(view, 0, over), DROPEFFECT_NONE);
    const std::uint32_t envelope = 1;
    OfferedData other(&envelope, sizeof envelope);
    ui::DataObjectView& otherView = other.view;
    // A new drag is opened first, so the refusal that follows is owed to the foreign four-byte
    // block and not to there being no drag.
    ASSERT_TRUE(w.prepareDrag(0, {0}).has_value());
    EXPECT_EQ(w.dropTarget().onDragOver(otherView, 0, over), DROPEFFECT_NONE);
    w.endDrag();

    // Three patches onto the last of a bank of 63 (position 62) do not fit.
    goBack(2);
    enterBank(2, "Full");
    // Scrolls until no further step is possible, so that the bottom of the list shows the bank's
    // last patch.
    while (w.list(2).canScrollBy(1))
        w.list(2).scrollBy(1);
    const auto second = w.prepareDrag(0, {2, 3, 4});
    ASSERT_TRUE(second.has_value());
    OfferedData full(*second);
    ui::DataObjectView& fullView = full.view;
    EXPECT_EQ(w.dropTarget().onDragOver(fullView, 0, pointIn(2, 0.985)), DROPEFFECT_NONE);
    EXPECT_EQ(message(), L"Can't insert that many parts here");
    // The refusal comes while hovering, before any drop, and the bank is left as it was.
    EXPECT_EQ(w.destModel().shownBank()->getPatchCount(), 63);
    w.endDrag();

    // Folder rows are never dragged.
    goBack(0);
    EXPECT_FALSE(w.prepareDrag(0, {rowNamed(0, "Sub")}).has_value());
    EXPECT_EQ(message(), L"Can only select and copy patches!");
}

// A press on a source row selects it and starts the drag before the button comes up, so the
// focus stays where it was (here the destination list): the Save buttons the drop enables for the
// destination must act on it.
TEST_F(PatchManagerWindowTest, SaveBankAfterADropSavesTheBankDroppedInto)
{
    PatchManagerWindow& w = open();
    enterBank(0, "Open");
    enterBank(2, "Open");
    Patch::FileNode* pBank = w.destModel().shownBank();
    SetFocus(w.list(2).hwnd());
    pump();
    // Selected by call and not by mouse, so the focus set just above stays on the destination
    // list, as it does in a real press that turns into a drag.
    w.list(0).select(3);
    pump();

    const auto record = w.prepareDrag(0, {3});
    ASSERT_TRUE(record.has_value());
    OfferedData offered(*record);
    const POINT over = pointIn(2, 0.05);
    ASSERT_TRUE(w.dropTarget().onDrop(offered.view, Editor::s_dropInsert, over));
    w.endDrag();
    pump();
    // The drop itself marks the bank as changed; the enabled Save button follows from that.
    ASSERT_TRUE(pBank->hasUnsavedChanges());
    ASSERT_TRUE(IsWindowEnabled(w.button(PatchManagerWindow::saveBankId).hwnd()));

    SetFocus(w.button(PatchManagerWindow::saveBankId).hwnd());
    pump();
    command(PatchManagerWindow::saveBankId);
    pump();
    EXPECT_FALSE(pBank->hasUnsavedChanges());
    EXPECT_EQ(message(), wide(Editor::savedText(folder / "Open.svpb")));
    // The bank's head: its name, its lock, then its patch count.
    std::ifstream file(folder / "Open.svpb", std::ios::binary);
    std::string name, locked, count;
    std::getline(file, name);
    std::getline(file, locked);
    std::getline(file, count);
    // The file is written with 12 + 1 = 13 patches, so the dropped one was saved and not only the
    // change mark cleared.
    EXPECT_EQ(count, "13");
}

TEST_F(PatchManagerWindowTest, ChangesOnOtherThreadsReachTheButtonsByAPostedMessage)
{
    PatchManagerWindow& w = open();
    enterBank(2, "Open");
    Controls::Button& newBank = w.button(PatchManagerWindow::newBankId);
    // Switched on by hand although a bank is open, so that the later switch back to disabled can
    // only come from the window handling the change.
    newBank.enable(true);
    std::thread worker([&] { w.onListModelChanged(&w.destModel(), 0, true); });
    // Joined before any message is pumped: the worker is done, its notice is still waiting in the
    // queue, and the button must be unchanged at this point.
    worker.join();
    EXPECT_TRUE(IsWindowEnabled(newBank.hwnd())) << "nothing is touched on the worker";
    pump();
    // Pumping handles the posted message on the GUI thread, and the button is disabled again
    // because the destination shows a bank.
    EXPECT_FALSE(IsWindowEnabled(newBank.hwnd()));
}

TEST_F(PatchManagerWindowTest, ADestroyedWindowLeavesTheLibraryWithoutItsModels)
{
    PatchManagerWindow& w = open();
    // Destroys only the Windows window. The C++ object stays in the fixture, so its two models can
    // still be asked below.
    DestroyWindow(w.hwnd());
    pump();
    // A library change after the window went reaches neither model.
    Patch::TreePathT path(library().getRoot());
    state().newBank(path);
    pump();
    // False means that no event was waiting, so the new bank was not announced to a model whose
    // window is gone.
    EXPECT_FALSE(w.sourceModel().applyPendingEvents());
    EXPECT_FALSE(w.destModel().applyPendingEvents());
}

TEST_F(PatchManagerWindowTest, ScreenshotWithABankOpenOnEachSide)
{
    PatchManagerWindow& w = open();
    enterBank(0, "Open");
    enterBank(2, "Full");
    // Selecting a patch fills list 1 with its parts, which the readability check below looks for.
    w.list(0).select(1);
    pump();
    // Larger than the screen at the largest scale: put together from the parts the screen shows.
    const guitest::Shot shot(nullptr, w.hwnd());
    EXPECT_FALSE(shot.save("PatchManagerWindow").empty());
    // The rows of both open banks and the patch's parts are written readably in their lists.
    for (int key : {0, 1, 2}) {
        // The left half, clear of the frame, the scroll bar and the right-aligned details.
        RECT names = guitest::rectInShot(w.list(key).hwnd(), w.hwnd());
        // Halves the width: a list from x = 20 to 220 is measured only up to 120.
        names.right = (names.left + names.right) / 2;
        InflateRect(&names, -3, -3);
        // A lower bound on readable pixels, so an empty list or one without contrast fails even
        // though the screenshot was saved.
        EXPECT_GT(shot.readableInk(names), 40) << "list " << key;
    }
}

TEST_F(PatchManagerWindowTest, PartsDropIntoTheSelectedPatchAndTheListScrollsAtItsEdges)
{
    PatchManagerWindow& w = open();
    const int loose = rowNamed(0, "Loose");
    ASSERT_GE(loose, 0);
    w.list(0).select(loose);
    enterBank(2, "Full");
    w.list(2).select(0);
    pump();
    Patch::PatchBase* pTarget = w.destModel().selectedPatch();
    ASSERT_NE(pTarget, nullptr);
    ASSERT_EQ(pTarget->getPartCount(), 2);

    // Rows 0 and 1 of the source's parts are x and y of the loose patch, names the target's own
    // parts a and b do not have.
    const auto record = w.prepareDrag(1, {0, 1});
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(message(), L"2 Parts selected");
    OfferedData offered(*record);
    ui::DataObjectView& view = offered.view;
    // The second of the four part rows: position 1.
    const POINT second = pointIn(3, 0.375);
    EXPECT_EQ(w.dropTarget().onDragOver(view, 0, second), Editor::s_dropInsert);
    EXPECT_TRUE(w.dropTarget().onDrop(view, Editor::s_dropInsert, second));
    pump();
    // The parts were a and b; inserting x and y at position 1 gives a, x, y, b, so the old second
    // part moved to the end and was not overwritten.
    ASSERT_EQ(pTarget->getPartCount(), 4);
    EXPECT_EQ(pTarget->getPart(1).getName(), "x");
    EXPECT_EQ(pTarget->getPart(2).getName(), "y");
    // A full patch: two more push two out.
    EXPECT_EQ(w.dropTarget().onDragOver(view, 0, second), Editor::s_dropInsert);
    // The patch now holds four parts, all the list has rows for: 4 + 2 - 4 = 2 too many. The drop
    // is still offered, with a warning in place of a refusal.
    EXPECT_EQ(message(), L"2 parts will get evicted");
    // Parts never drop on the patches list.
    EXPECT_EQ(w.dropTarget().onDragOver(view, 0, pointIn(2, 0.5)), DROPEFFECT_NONE);
    w.endDrag();

    // Near the edges of the destination's patches list the drag scrolls it one row at a time.
    const int first = w.list(2).firstVisibleRow();
    // This comes after endDrag, so the scroll answer rests on the point and the keys and not on an
    // open drag.
    EXPECT_EQ(w.dropTarget().onDragScroll(0, pointIn(2, 0.999)), static_cast<DWORD>(DROPEFFECT_SCROLL));
    EXPECT_EQ(w.list(2).firstVisibleRow(), first + 1);
    // Away from the edges nothing scrolls, and the key state alone picks the effect: Control means
    // replace.
    EXPECT_EQ(w.dropTarget().onDragScroll(MK_CONTROL, pointIn(2, 0.5)), Editor::s_dropReplace);
}

// Uses real mouse input and the system's drag loop, where the other drag tests call the drop
// target themselves. A second thread moves the pointer while the GUI thread handles messages and
// the drag.
TEST_F(PatchManagerWindowTest, AWholeDragThroughOleCopiesASourcePatchIntoTheDestinationBank)
{
    // OLE drag and drop needs OLE initialised on the thread that owns the window, so the session
    // is opened before the window is.
    ui::OleSession ole;
    ASSERT_TRUE(ole.isReady());
    PatchManagerWindow& w = open();
    enterBank(0, "Open");
    enterBank(2, "Open");
    Patch::FileNode* pBank = w.destModel().shownBank();

    // The middle of the source's first patch row, and of the destination's first patch row.
    auto itemCentre = [&](int key) {
        Controls::ItemList& itemList = w.list(key);
        const RECT client = itemList.getClientRect();
        // Searches downwards for the first pixel that belongs to row 0, so y is the row's top edge
        // and no header or margin height has to be known.
        for (int y = 0; y < client.bottom; ++y)
            if (itemList.rowFromPoint(POINT{10, y}, 2) == 0) {
                // Half a row further down is the middle: a top of 4 and a pitch of 16 give 12. The
                // point is then turned into screen coordinates, which SetCursorPos expects.
                POINT p{client.right / 2, y + itemList.rowPitch() / 2};
                ClientToScreen(itemList.hwnd(), &p);
                return p;
            }
        // Reports without leaving, since a fatal assertion cannot return from a lambda that yields
        // a point.
        ADD_FAILURE() << "no first item row in list " << key;
        return POINT{};
    };
    const POINT start = itemCentre(0);
    const POINT end = itemCentre(2);
    // No distance is filled in, so a move event only announces the position SetCursorPos has just
    // set, and a button event takes effect there.
    auto send = [](DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        SendInput(1, &input, sizeof input);
    };
    // Presses over the source row, moves (by way of via, when given) to the destination row and
    // lets go there.
    auto drag = [&](std::optional<POINT> via) {
        // Emptied because the mover waits for this line to read "1 Patch selected"; the text left
        // by an earlier drag would end the wait too soon.
        SetWindowTextW(w.messageLine(), L"");
        SetCursorPos(start.x, start.y);
        pump();
        std::atomic<bool> bDone{false};
        // The GUI thread is held inside the drag loop until the button comes up, so presses and
        // moves have to come from another thread.
        std::thread mover([&] {
            auto moveTo = [&](POINT from, POINT to) {
                for (int i = 1; i <= 20; ++i) {
                    // Multiplies before dividing, so step 20 lands exactly on the target: from 100
                    // to 150, step 1 gives 102, step 3 gives 107 and step 20 gives 150.
                    SetCursorPos(from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20);
                    send(MOUSEEVENTF_MOVE);
                    Sleep(30);
                }
            };
            Sleep(200);
            send(MOUSEEVENTF_LEFTDOWN);
            // The list starts the drag 200 ms after the press, when the GUI thread gets to it.
            for (int i = 0; i < 500 && w.messageText() != L"1 Patch selected"; ++i)
                Sleep(20);
            // Entered once the message line shows that the drag was prepared, or after 500 waits
            // of 20 ms, ten seconds, so a drag that never starts cannot hang the test.
            Sleep(200);
            if (via) {
                moveTo(start, *via);
                moveTo(*via, end);
            } else {
                moveTo(start, end);
            }
            Sleep(300);
            // The button is released in either case, also when the drag has already ended outside,
            // so that no pressed button is carried into the next round.
            send(MOUSEEVENTF_LEFTUP);
            Sleep(300);
            bDone = true;
        });
        pumpUntil([&] { return bDone.load(); }, std::chrono::seconds(15));
        // The thread works on local variables by reference, so it must have ended before this
        // function returns.
        mover.join();
        pump();
    };
    // Out of the window and back: the drag ended when the pointer left.
    RECT frame{};
    GetWindowRect(w.hwnd(), &frame);
    // 60 pixels right of the frame is clearly outside the window, at the height of the destination
    // row.
    drag(POINT{frame.right + 60, end.y});
    // Coming back over the row with the button still down does not take the drag up again, so the
    // bank keeps its 12 patches.
    EXPECT_EQ(pBank->getPatchCount(), 12);
    drag(std::nullopt);
    EXPECT_EQ(pBank->getPatchCount(), 13);
    EXPECT_EQ(w.destModel().patchAt(0)->getName(), "O01");
    EXPECT_EQ(message(), L"1 Patch selected");
}

// Keeps the drag open while the picture is taken, so that it shows the window with the eviction
// notice and the drop not yet made.
TEST_F(PatchManagerWindowTest, ScreenshotDuringADragOfPartsThatEvictsOne)
{
    PatchManagerWindow& w = open();
    w.list(0).select(rowNamed(0, "Loose"));
    enterBank(2, "Open");
    w.list(2).select(0);
    pump();
    const auto record = w.prepareDrag(1, {0, 1, 2});
    ASSERT_TRUE(record.has_value());
    OfferedData offered(*record);
    EXPECT_EQ(w.dropTarget().onDragOver(offered.view, 0, pointIn(3, 0.375)), Editor::s_dropInsert);
    // The target has two parts and three are offered: 2 + 3 - 4 = 1 that does not fit.
    EXPECT_EQ(message(), L"1 part will get evicted");
    const guitest::Shot shot(nullptr, w.hwnd());
    EXPECT_FALSE(shot.save("PatchManagerWindowDrag").empty());
    // The message line says so readably.
    EXPECT_GT(shot.readableInk(guitest::rectInShot(w.messageLine(), w.hwnd())), 20);
    w.endDrag();
}

TEST_F(PatchManagerWindowTest, EveryTextIsWholeAndStandsOutAtEveryScale)
{
    PatchManagerWindow& w = open();
    guitest::TextSurvey survey;
    // The library's top level: the init patch's row with its marks ("[cur] Init").
    survey.survey(w.hwnd(), nullptr, "patch manager, top level", {});
    enterBank(0, "Open");
    enterBank(2, "Full");
    w.list(0).select(1);
    pump();
    survey.survey(w.hwnd(), nullptr, "patch manager", {}, "PatchManagerTextFit");
    // Guards the two checks below, which would also pass if the survey had found no text at all.
    EXPECT_GT(survey.textsSeen, 30);
    EXPECT_TRUE(survey.clipped.empty()) << survey.clipped.size() << " texts not whole:\n"
                                        << guitest::lines(survey.clipped);
    EXPECT_TRUE(survey.faint.empty()) << survey.faint.size() << " texts too faint:\n"
                                      << guitest::lines(survey.faint);
}
