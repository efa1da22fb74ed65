// The system dialogs behind their seam: a fake service answers at once; the real message box and
// the real save dialog are each shown once under Wine and answered by a second thread, in a folder
// whose name is not ASCII.
#include "GuiTestSupport.h"

#include "platform/ui/DialogService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Opens no window: each call adds one entry to `asked`, in call order, so a test can check which
// dialogs were requested. The three path dialogs all return the same `answer`, whatever folder,
// filter or name they are given.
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
        // Only the text is recorded; the caption and the flags are dropped, and the reply is
        // Cancel even for a box that offers just OK.
        asked.push_back("message " + text);
        return IDCANCEL;
    }
};

// Waits (on a second thread) for a visible dialog window of this process with a title containing
// `title`, then runs answer on it; gives up after ten seconds.
std::thread answerDialog(const wchar_t* title, std::function<void(HWND)> answer, std::atomic<bool>& bFound)
{
    // `title` is copied as a pointer and `bFound` is held by reference, so both must outlive the
    // thread; callers pass a literal and join before the flag leaves scope.
    return std::thread([title, answer, &bFound] {
        for (int i = 0; i < 1000 && !bFound.load(); ++i) {
            // Carries the title in and the window out through the LPARAM, since a lambda that
            // captures could not convert to the callback EnumWindows takes.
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
                    // The process check keeps another program's window with a similar title from
                    // being answered. The match is on a substring, so "Save" also finds "Save As".
                    if (pid == GetCurrentProcessId() && IsWindowVisible(hWnd) &&
                        std::wstring(text).find(pSearch->title) != std::wstring::npos) {
                        pSearch->found = hWnd;
                        // Ends the enumeration at the first match, so a later window cannot
                        // replace it.
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) {
                Sleep(300);  // let it settle before it is answered
                answer(search.found);
                // Set only after `answer` has run, so true means the reply was issued, not that
                // the dialog has closed.
                bFound.store(true);
                return;
            }
            Sleep(10);
        }
    });
}

}  // namespace

TEST(DialogService, FiltersAreReadFromTheirBarSeparatedText)
{
    const std::vector<ui::FileFilter> filters = ui::parseFileFilters(L"Any|*.svp;*.svpb;*.syx|Patch|*.svp||");
    // Two name and pattern pairs; the extra closing bar adds no third. An assertion that ends the
    // test here protects the indexing below.
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, L"Any");
    EXPECT_EQ(filters[0].patterns, L"*.svp;*.svpb;*.syx");
    EXPECT_EQ(filters[1].name, L"Patch");
    EXPECT_EQ(filters[1].patterns, L"*.svp");
    // The closing bars are optional, and a name with no patterns after it yields no filter.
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
    // Null brings the system service back. The fake lives on this test's stack, so it must be
    // uninstalled before the test returns.
    ui::DialogService::install(nullptr);
    EXPECT_EQ(&ui::DialogService::get(), &ui::systemDialogService());
}

TEST(DialogService, TheRealMessageBoxIsShownAndAnswered)
{
    guitest::HostWindow host;
    std::atomic<bool> bFound{false};
    // Started before the box opens, because messageBox holds this thread until it is answered. The
    // command is posted, not sent, so the answering thread does not wait on the box's handling of
    // it.
    std::thread answerer = answerDialog(
        L"Solvane message test", [](HWND box) { PostMessageW(box, WM_COMMAND, IDCANCEL, 0); }, bFound);
    const int result =
        ui::systemDialogService().messageBox(host.hwnd(), "Überschreiben? 音色", "Solvane message test",
                                             MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    // The box can return before the other thread stores its flag, so the flag is read only after
    // the join.
    answerer.join();
    EXPECT_TRUE(bFound.load());
    EXPECT_EQ(result, IDCANCEL);
}

TEST(DialogService, TheRealSaveDialogOpensInAWideFolderAndIsAnswered)
{
    guitest::HostWindow host;
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path folder = std::filesystem::path(temp) / L"Klänge 音色";
    std::filesystem::create_directories(folder);
    // Taken before the dialog runs, as a Windows file dialog can change the process's current
    // folder while the user browses.
    const std::filesystem::path cwd = std::filesystem::current_path();

    // The dialog is shown, then closed without a choice.
    std::atomic<bool> bFound{false};
    std::thread answerer = answerDialog(
        L"Save", [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }, bFound);
    // A cancelled dialog is expected to come back as an empty path, even though a file name was
    // suggested.
    const std::filesystem::path chosen = ui::systemDialogService().saveFile(
        host.hwnd(), ui::parseFileFilters(L"Patch|*.svp||"), L"svp", folder, L"Neuer Klang");
    answerer.join();
    EXPECT_TRUE(bFound.load());
    EXPECT_TRUE(chosen.empty()) << chosen.string();
    // The dialog left the process's current folder alone.
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    // Still reached when a check above fails, since EXPECT macros do not leave the test.
    std::filesystem::remove_all(folder);
}
