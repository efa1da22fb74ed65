/*
 * Drives the in-place edit box and its numeric variant through real windows and messages. The
 * fixture opens a box under a recording parent, a test sends keys, characters or focus changes,
 * and the parent's child-destroyed callback copies the box's text and cancel state into the
 * fixture's outcome. A test therefore opens the box, ends it, and only then reads the outcome. The
 * clipboard helpers work on the system clipboard, which is shared with the rest of the desktop.
 */
#include "../GuiTestSupport.h"

#include "controls/values/InPlaceEdit.h"
#include "platform/ui/Env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Controls::InPlaceEdit;
using Controls::NumericEdit;

// Counts how often the box ends itself.
template <typename Edit> class CountingEdit : public Edit
{
public:
    int destroyCalls = 0;
    // Counts first and then lets the base close the window, so a nested call made while the window
    // is going would be counted as well.
    bool destroyWindow() override
    {
        ++destroyCalls;
        return Edit::destroyWindow();
    }
};

// What the owner saw when the box's window went.
struct Outcome
{
    std::string text;
    bool bCancelled = false;
    int count = 0;
};

class InPlaceEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A child without a wrapper object gives null and is skipped. For the others the
        // static_cast is unchecked, so a wrapped child of this parent has to be an InPlaceEdit.
        parent.onChildDestroyed = [this](HWND child) {
            auto* edit = static_cast<InPlaceEdit*>(ui::Wnd::fromHandle(child));
            if (edit == nullptr)
                return;
            // Text and flag are read during the notification, because the box has no window left
            // once the call that ended it returns.
            outcome.text = edit->getWindowText();
            outcome.bCancelled = edit->isCancelled();
            ++outcome.count;
        };
    }
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }
    // A failed assertion leaves only this helper, not the test that called it.
    void open(InPlaceEdit& edit, const char* text)
    {
        ASSERT_TRUE(edit.create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, RECT{10, 10, 150, 32},
                                parent.hwnd(), 10));
        edit.setWindowText(text);
        // With everything selected the first typed character replaces the old text: "Init"
        // followed by typing "Pad 1" gives "Pad 1", not "InitPad 1".
        edit.sendMessage(EM_SETSEL, 0, -1);
        edit.setFocus();
        ASSERT_EQ(GetFocus(), edit.hwnd());
    }
    // Sends the key press straight to the box. No message loop translates it, so no WM_CHAR
    // follows and key(edit, 'A') inserts no letter; text goes in through type().
    void key(InPlaceEdit& edit, WPARAM vk) { edit.sendMessage(WM_KEYDOWN, vk, 1); }
    void type(InPlaceEdit& edit, const char* chars)
    {
        // The cast keeps a character above 0x7F from being sign-extended into a huge WPARAM.
        for (const char* c = chars; *c != 0; ++c)
            edit.sendMessage(WM_CHAR, static_cast<unsigned char>(*c), 1);
    }

    // The order of these members matters: parent is built from the host's window, and destruction
    // runs in reverse, so the child goes before its host.
    guitest::HostWindow host{300, 120};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 300, 120}};
    Outcome outcome;
};

}  // namespace

TEST_F(InPlaceEditTest, EnterTabAndFocusLossCommitAndEscapeCancels)
{
    struct Case
    {
        const char* name;
        int how;  // 0 key, 1 focus elsewhere, 2 cancel()
        // Read only when how is 0.
        WPARAM vk;
        bool bCancelled;
    };
    const Case cases[] = {{"Enter", 0, VK_RETURN, false},
                          {"Tab", 0, VK_TAB, false},
                          {"Escape", 0, VK_ESCAPE, true},
                          {"focus loss", 1, 0, false},
                          {"cancel", 2, 0, true}};
    CountingEdit<InPlaceEdit> edit;  // one object, a window per edit
    // A sibling window that can take the focus away from the box.
    HWND elsewhere = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 60, 100, 20, parent.hwnd(),
                                     nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the second pass would see a count of 2.
        outcome = {};
        edit.destroyCalls = 0;
        open(edit, "Init");
        // Matters most in the pass after Escape: the same object was cancelled there, and opening
        // it again has to clear the flag.
        EXPECT_FALSE(edit.isCancelled());
        type(edit, "Pad 1");
        if (c.how == 0)
            key(edit, c.vk);
        else if (c.how == 1)
            SetFocus(elsewhere);
        else
            edit.cancel();
        EXPECT_EQ(edit.hwnd(), nullptr);
        EXPECT_EQ(outcome.count, 1);
        // The typed text is reported for a cancelled edit too; only the flag tells the owner to
        // ignore it.
        EXPECT_EQ(outcome.text, "Pad 1");
        EXPECT_EQ(outcome.bCancelled, c.bCancelled);
        // The focus loss of its own destruction does not end the box again.
        EXPECT_EQ(edit.destroyCalls, 1);
    }
    DestroyWindow(elsewhere);
}

TEST_F(InPlaceEditTest, TheBoxKeepsEveryKeyFromDialogNavigationAndIgnoresOthers)
{
    InPlaceEdit edit;
    open(edit, "abc");
    // This answer makes dialog navigation leave Tab, Enter, Escape and the arrows to the box. The
    // comparison is exact, so an additional flag would fail it.
    EXPECT_EQ(edit.sendMessage(WM_GETDLGCODE), DLGC_WANTALLKEYS);
    key(edit, VK_LEFT);
    key(edit, 'A');
    EXPECT_NE(edit.hwnd(), nullptr);
    key(edit, VK_RETURN);
    EXPECT_EQ(outcome.text, "abc");
}

TEST_F(InPlaceEditTest, DestroyedWithItsParentTheBoxEndsOnceAndCanOpenAgain)
{
    // A parent of its own, so that it can be destroyed in mid-test. It has no callback, which
    // leaves the fixture's outcome untouched.
    auto owner = std::make_unique<guitest::RecordingParent>(host.hwnd(), RECT{0, 0, 200, 60});
    CountingEdit<InPlaceEdit> edit;
    ASSERT_TRUE(edit.create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 20}, owner->hwnd(), 10));
    edit.setFocus();
    owner.reset();  // the parent's window goes, and the box with it
    EXPECT_EQ(edit.hwnd(), nullptr);
    // Zero is fine as well: the system destroys child windows along with their parent and need not
    // go through destroyWindow().
    EXPECT_LE(edit.destroyCalls, 1);

    // The second edit runs under the fixture's parent, whose callback fills the outcome. State
    // left over from the first ending must not carry over.
    open(edit, "again");
    EXPECT_FALSE(edit.isClosing());
    key(edit, VK_RETURN);
    EXPECT_EQ(outcome.text, "again");
}

TEST(NumericEditKeys, OnlyEditingKeysDigitsAndClipboardShortcutsPass)
{
    using Controls::isNumericEditKey;
    // Letters and digits have their uppercase ASCII codes as virtual keys, so '0' and 'C' can
    // stand beside the VK_ names.
    for (unsigned vk : std::initializer_list<unsigned>{VK_BACK, VK_TAB, VK_RETURN, VK_CONTROL, VK_ESCAPE,
                                                       VK_END, VK_HOME, VK_LEFT, VK_RIGHT, VK_DELETE,
                                                       VK_DECIMAL, '0', '9', VK_NUMPAD0, VK_NUMPAD9})
        EXPECT_TRUE(isNumericEditKey(vk, false)) << vk;
    for (unsigned vk : std::initializer_list<unsigned>{VK_UP, VK_DOWN, VK_SUBTRACT, VK_OEM_MINUS,
                                                       VK_OEM_PERIOD, VK_SPACE, 'A', 'Z', 'C', 'V'})
        EXPECT_FALSE(isNumericEditKey(vk, false)) << vk;
    // The second argument opens the way for C and V only; X stays blocked with it.
    EXPECT_TRUE(isNumericEditKey('C', true));
    EXPECT_TRUE(isNumericEditKey('V', true));
    EXPECT_FALSE(isNumericEditKey('X', true));
}

TEST_F(InPlaceEditTest, TheNumericBoxTakesOnlyANumber)
{
    // One shared object rather than a local, so each test that opens it also closes it before it
    // ends.
    NumericEdit& edit = Controls::s_numericEdit;
    open(edit, "");
    // The letters and the minus are dropped, which leaves 12.5; the backspace removes the 5 and
    // the 7 follows, giving 12.7.
    type(edit, "1a-2.5x\b7");
    EXPECT_EQ(edit.getWindowText(), "12.7");

    // Delete passes; the arrows up and down do not reach the box.
    edit.sendMessage(EM_SETSEL, 0, 0);
    key(edit, VK_DELETE);
    EXPECT_EQ(edit.getWindowText(), "2.7");
    key(edit, VK_UP);
    key(edit, 'A');
    EXPECT_NE(edit.hwnd(), nullptr);

    key(edit, VK_ESCAPE);
    EXPECT_EQ(edit.hwnd(), nullptr);
    EXPECT_TRUE(outcome.bCancelled);
    EXPECT_EQ(outcome.text, "2.7");
}

namespace {

// Puts text on the clipboard as CF_TEXT, which needs a movable block with a terminating zero,
// hence the extra byte. Once SetClipboardData succeeds the system owns the block, so it is freed
// here only when that call fails.
bool setClipboardText(HWND owner, const std::string& text)
{
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block != nullptr) {
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        if (SetClipboardData(CF_TEXT, block) == nullptr)
            GlobalFree(block);
    }
    CloseClipboard();
    return block != nullptr;
}

// Gives an empty string when the clipboard holds no text, and a marker when it cannot be opened,
// so that the two differ in a failed comparison. The handle stays the clipboard's: the text is
// copied while it is locked, and the block is not freed.
std::string clipboardText(HWND owner)
{
    std::string text;
    if (!OpenClipboard(owner))
        return "<clipboard busy>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace

TEST_F(InPlaceEditTest, TheNumericBoxCopiesAndPastesOnlyTheNumbersCharacters)
{
    // Ctrl with a letter arrives in WM_CHAR as the letter's place in the alphabet: C is 3, V is 22
    // (0x16).
    constexpr WPARAM ctrlC = 0x03, ctrlV = 0x16;
    NumericEdit& edit = Controls::s_numericEdit;
    open(edit, "440.5");
    edit.sendMessage(WM_CHAR, ctrlC, 1);
    EXPECT_EQ(clipboardText(parent.hwnd()), "440.5");

    ASSERT_TRUE(setClipboardText(parent.hwnd(), "Freq: 1,234.5 Hz"));
    // Selects "440" and leaves ".5" behind. The paste keeps only digits and the point of "Freq:
    // 1,234.5 Hz", so "1234.5" goes in front of ".5". A second point is not refused.
    edit.sendMessage(EM_SETSEL, 0, 3);
    edit.sendMessage(WM_CHAR, ctrlV, 1);
    EXPECT_EQ(edit.getWindowText(), "1234.5.5");
    // Text without any of the number's characters leaves the box as it was.
    ASSERT_TRUE(setClipboardText(parent.hwnd(), "none"));
    // Everything is selected, so a paste that put in an empty string would clear the box and be
    // noticed.
    edit.sendMessage(EM_SETSEL, 0, -1);
    edit.sendMessage(WM_CHAR, ctrlV, 1);
    EXPECT_EQ(edit.getWindowText(), "1234.5.5");
    edit.cancel();
}

TEST_F(InPlaceEditTest, Screenshot)
{
    InPlaceEdit edit;
    open(edit, "Brass Pad");
    const guitest::Shot shot(parent.hwnd());
    EXPECT_FALSE(shot.save("in_place_edit").empty());
    EXPECT_GT(shot.readableInk(guitest::rectInShot(edit.hwnd(), parent.hwnd())), 10);  // "Brass Pad"
    edit.cancel();
}
