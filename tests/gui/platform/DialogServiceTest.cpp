// The system dialogs behind their seam: a fake service answers at once; the real message box and
// the real file, save and folder dialogs are each shown once under Wine and answered by a second
// thread through messages, in a folder whose name is not ASCII.
#include "../GuiTestSupport.h"

#include "common/TempFolder.h"
#include "platform/ui/DialogService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Answers without showing a window: the path methods return the preset answer, the message box
// returns IDCANCEL, and each call is noted in order.
struct FakeDialogs final : ui::DialogService
{
    std::filesystem::path answer;
    std::vector<std::string> asked;

    std::filesystem::path openFile(HWND, const std::vector<ui::FileFilter>&, const std::filesystem::path&,
                                   const std::wstring&) override
    {
        asked.push_back("open");
        return answer;
    }
    std::filesystem::path saveFile(HWND, const std::vector<ui::FileFilter>&, const std::wstring&,
                                   const std::filesystem::path&, const std::wstring&) override
    {
        asked.push_back("save");
        return answer;
    }
    std::filesystem::path pickFolder(HWND, const std::filesystem::path&) override
    {
        asked.push_back("folder");
        return answer;
    }
    int messageBox(HWND, const std::string& text, const char*, UINT) override
    {
        asked.push_back("message " + text);
        return IDCANCEL;
    }
};

// Waits (on a second thread) for a visible owned window (a dialog) of this process with a title
// containing `title`, then runs answer on it; gives up after ten seconds, and cancels a dialog the
// answer left open after five.
std::thread answerDialog(const wchar_t* title, std::function<void(HWND)> answer, std::atomic<bool>& bFound)
{
    return std::thread([title, answer, &bFound] {
        // 1000 rounds of 10 ms make the ten seconds.
        for (int i = 0; i < 1000 && !bFound.load(); ++i) {
            // EnumWindows takes a plain function pointer, so its lambda can capture nothing. This
            // struct carries the title in and the window found back out through the LPARAM.
            struct Search
            {
                const wchar_t* title;
                HWND found = nullptr;
            } search{title};
            EnumWindows(
                [](HWND hWnd, LPARAM lParam) -> BOOL {
                    auto* pSearch = reinterpret_cast<Search*>(lParam);
                    DWORD pid = 0;
                    GetWindowThreadProcessId(hWnd, &pid);
                    wchar_t text[256] = L"";
                    GetWindowTextW(hWnd, text, 256);
                    // The owner test leaves out the host window, which is no dialog. An empty
                    // title is contained in any text, so with L"" the process, visibility and
                    // owner tests alone decide.
                    if (pid == GetCurrentProcessId() && IsWindowVisible(hWnd) &&
                        GetWindow(hWnd, GW_OWNER) != nullptr &&
                        std::wstring(text).find(pSearch->title) != std::wstring::npos) {
                        pSearch->found = hWnd;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) {
                Sleep(300);  // let it settle before it is answered
                answer(search.found);
                // Set after the answer has run, so a true flag means the answer was given and not
                // merely that a window was seen.
                bFound.store(true);
                // A dialog still there was not answered: cancel it, so the test fails instead of hanging.
                for (int j = 0; j < 500 && IsWindow(search.found); ++j)
                    Sleep(10);
                if (IsWindow(search.found))
                    PostMessageW(search.found, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            Sleep(10);
        }
    });
}

// The first visible edit box inside the dialog: the file name box.
HWND fileNameEdit(HWND dialog)
{
    HWND found = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            wchar_t cls[32] = L"";
            GetClassNameW(hWnd, cls, 32);
            // Window class names are compared without regard to case, as Windows itself does.
            // EnumChildWindows also visits children of children, so a box nested inside a combo
            // box is found.
            if (_wcsicmp(cls, L"Edit") == 0 && IsWindowVisible(hWnd)) {
                *reinterpret_cast<HWND*>(lParam) = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A folder of the run's own under the temporary folder whose name is not ASCII, removed with its
// contents at the end.
struct WideFolder
{
    WideFolder()
    {
        path = testsupport::makeTempFolder("solvane-dialogs") / L"Klänge 音色";
        std::filesystem::create_directories(path);
    }
    // path is the inner folder with the wide name. Its parent is the run's own temporary folder,
    // so removing the parent takes both away.
    ~WideFolder() { std::filesystem::remove_all(path.parent_path()); }
    std::filesystem::path path;
};

}  // namespace

TEST(DialogService, FiltersAreReadFromTheirBarSeparatedText)
{
    // Names and patterns alternate between the bars, and the semicolons stay inside one pattern
    // text. The closing double bar adds no third filter.
    const std::vector<ui::FileFilter> filters = ui::parseFileFilters(L"Any|*.svp;*.svpb;*.syx|Patch|*.svp||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, L"Any");
    EXPECT_EQ(filters[0].patterns, L"*.svp;*.svpb;*.syx");
    EXPECT_EQ(filters[1].name, L"Patch");
    EXPECT_EQ(filters[1].patterns, L"*.svp");
    // The closing bars are optional, but a name without patterns gives no filter at all.
    EXPECT_EQ(ui::parseFileFilters(L"Bank|*.svpb").size(), 1u);
    EXPECT_TRUE(ui::parseFileFilters(L"").empty());
    EXPECT_TRUE(ui::parseFileFilters(L"NoPatterns|").empty());
}

TEST(DialogService, AnInstalledServiceAnswersInsteadOfTheSystem)
{
    FakeDialogs fake;
    fake.answer = L"C:\\Klänge\\音色.svp";
    EXPECT_EQ(&ui::DialogService::get(), &ui::systemDialogService());
    ui::DialogService::install(&fake);
    EXPECT_EQ(ui::DialogService::get().openFile(nullptr, {}, {}, {}), fake.answer);
    EXPECT_EQ(ui::DialogService::get().messageBox(nullptr, "Bank is locked", nullptr, MB_OK), IDCANCEL);
    EXPECT_EQ(fake.asked, (std::vector<std::string>{"open", "message Bank is locked"}));
    // The installed service is a local object, so it has to be taken out before the test returns.
    // Installing null brings the system's service back.
    ui::DialogService::install(nullptr);
    EXPECT_EQ(&ui::DialogService::get(), &ui::systemDialogService());
}

TEST(DialogService, TheRealMessageBoxIsShownAndAnswered)
{
    guitest::HostWindow host;
    std::atomic<bool> bFound{false};
    // Started before the message box is opened, because the call below does not return until this
    // thread has answered.
    std::thread answerer = answerDialog(
        L"Solvane message test", [](HWND box) { PostMessageW(box, WM_COMMAND, IDCANCEL, 0); }, bFound);
    const int result =
        ui::systemDialogService().messageBox(host.hwnd(), "Überschreiben? 音色", "Solvane message test",
                                             MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    answerer.join();
    EXPECT_TRUE(bFound.load());
    EXPECT_EQ(result, IDCANCEL);
}

TEST(DialogService, TheRealSaveDialogOpensInAWideFolderAndIsAnswered)
{
    guitest::HostWindow host;
    WideFolder wide;
    const std::filesystem::path folder = wide.path;
    // A system file dialog can change the process's current folder, so it is noted here and
    // compared once the dialog has closed.
    const std::filesystem::path cwd = std::filesystem::current_path();

    // The dialog is shown, then closed without a choice.
    std::atomic<bool> bFound{false};
    std::thread answerer = answerDialog(
        L"Save", [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }, bFound);
    const std::filesystem::path chosen = ui::systemDialogService().saveFile(
        host.hwnd(), ui::parseFileFilters(L"Patch|*.svp||"), L"svp", folder, L"Neuer Klang");
    answerer.join();
    EXPECT_TRUE(bFound.load());
    // A cancelled dialog is reported as an empty path.
    EXPECT_TRUE(chosen.empty()) << chosen.string();
    // The dialog left the process's current folder alone.
    EXPECT_EQ(std::filesystem::current_path(), cwd);
}

TEST(DialogService, TheRealOpenDialogTakesATypedNameInAWideFolder)
{
    guitest::HostWindow host;
    WideFolder folder;
    const std::filesystem::path file = folder.path / L"Glocke 鐘.svp";
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete on disk before the dialog looks for it.
        std::ofstream(file) << "x";
    }
    const std::filesystem::path cwd = std::filesystem::current_path();

    std::atomic<bool> bFound{false};
    std::atomic<bool> bTyped{false};
    std::thread answerer = answerDialog(
        L"Open",
        [&bTyped](HWND dialog) {
            const HWND edit = fileNameEdit(dialog);
            // Records whether a name box was found. Without one the dialog is cancelled below, so
            // the test fails at its assertion instead of waiting on an open dialog.
            bTyped.store(edit != nullptr);
            if (edit != nullptr)
                SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Glocke 鐘.svp"));
            PostMessageW(dialog, WM_COMMAND, edit != nullptr ? IDOK : IDCANCEL, 0);
        },
        bFound);
    const std::filesystem::path chosen = ui::systemDialogService().openFile(
        host.hwnd(), ui::parseFileFilters(L"Any|*.svp;*.svpb;*.syx|Patch|*.svp||"), folder.path, L"");
    answerer.join();
    ASSERT_TRUE(bFound.load());
    ASSERT_TRUE(bTyped.load());
    // Just the bare file name was typed, so a full path here shows that it was resolved against
    // the folder the dialog opened in.
    EXPECT_EQ(chosen, file);
    EXPECT_EQ(std::filesystem::current_path(), cwd);
}

TEST(DialogService, TheRealFolderPickerChoosesTheFolderItOpensIn)
{
    guitest::HostWindow host;
    WideFolder folder;
    std::atomic<bool> bFound{false};
    std::wstring title;
    // No title is asked for, so the first visible owned window of this process is answered. Its
    // title is kept for the failure message, and is read only after the join.
    std::thread answerer = answerDialog(
        L"",
        [&](HWND dialog) {
            wchar_t text[256] = L"";
            GetWindowTextW(dialog, text, 256);
            title = text;
            const HWND edit = fileNameEdit(dialog);
            // If the picker has a name box, the full path is typed into it. If it has none, IDOK
            // takes the folder the picker opened in, so both ways lead to the same choice.
            if (edit != nullptr)
                SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.path.c_str()));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        },
        bFound);
    const std::filesystem::path chosen = ui::systemDialogService().pickFolder(host.hwnd(), folder.path);
    answerer.join();
    ASSERT_TRUE(bFound.load());
    std::error_code error;
    // Compares the folders on disk and not the spelling of their paths, which may differ. With the
    // error argument an empty or missing path gives false instead of throwing.
    EXPECT_TRUE(std::filesystem::equivalent(chosen, folder.path, error))
        << chosen.string() << " title " << std::filesystem::path(title).string();
}
