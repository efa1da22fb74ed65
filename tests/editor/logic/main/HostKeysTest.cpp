/*
 * Checks how a key handed over by the plug-in host is translated to a Windows virtual key and
 * where it then goes. A key with a translation is sent to the focus, Ctrl+V on key down pastes
 * there, and other keys are left to the host. A separate test decides whether the focused window
 * takes a translated key at all. Zero stands for no translation throughout.
 */
#include "editor/logic/main/HostKeys.h"

#include <gtest/gtest.h>

using Editor::HostKeyRoute;

TEST(HostKeys, ForwardedKeysBecomeTheSystemsVirtualKeys)
{
    // Return and Enter share 0x0D, so the mapping cannot be reversed. Alt becomes the left Alt key
    // 0xA4, not the side-neutral 0x12.
    const std::pair<int, int> cases[] = {
        {VKEY_RETURN, 0x0D}, {VKEY_ENTER, 0x0D},     {VKEY_ESCAPE, 0x1B},   {VKEY_SPACE, 0x20},
        {VKEY_END, 0x23},    {VKEY_HOME, 0x24},      {VKEY_PAGEUP, 0x21},   {VKEY_PAGEDOWN, 0x22},
        {VKEY_SELECT, 0x29}, {VKEY_INSERT, 0x2D},    {VKEY_DELETE, 0x2E},   {VKEY_MULTIPLY, 0x6A},
        {VKEY_ADD, 0x6B},    {VKEY_SEPARATOR, 0x6C}, {VKEY_SUBTRACT, 0x6D}, {VKEY_DIVIDE, 0x6F},
        {VKEY_F2, 0x71},     {VKEY_CONTROL, 0x11},   {VKEY_ALT, 0xA4},      {VKEY_EQUALS, 0x92},
    };
    for (const auto& [vstKey, windowsKey] : cases)
        EXPECT_EQ(Editor::windowsKeyOfVstKey(static_cast<std::uint8_t>(vstKey)), windowsKey) << vstKey;
}

TEST(HostKeys, ArrowsEditingAndOtherFunctionKeysStayWithTheHost)
{
    // F1 and F1 + 2 enclose the mapped F2, and 0 and 255 are the ends of the byte range, so a
    // lookup that is off by one or runs past its table shows here.
    const int unmapped[] = {
        0,          VKEY_BACK,       VKEY_TAB, VKEY_CLEAR,  VKEY_LEFT, VKEY_UP,      VKEY_RIGHT,
        VKEY_DOWN,  VKEY_NEXT,       VKEY_F1,  VKEY_F1 + 2, VKEY_F12,  VKEY_NUMPAD0, VKEY_DECIMAL,
        VKEY_SHIFT, VKEY_EQUALS + 1, 255};
    for (int vstKey : unmapped) {
        EXPECT_EQ(Editor::windowsKeyOfVstKey(static_cast<std::uint8_t>(vstKey)), 0) << vstKey;
        // The character is a plain 'a' without modifiers, so the paste rule cannot catch the key
        // and only the missing translation decides.
        const HostKeyRoute route = Editor::routeHostKey({'a', static_cast<unsigned char>(vstKey), 0}, true);
        EXPECT_EQ(route.action, HostKeyRoute::Action::leaveToHost) << vstKey;
    }
}

TEST(HostKeys, ControlVPastesOnKeyDownOnly)
{
    using Action = HostKeyRoute::Action;
    struct Case
    {
        VstKeyCode key;
        bool bDown;
        Action action;
    };
    // Control has to be the only modifier, and either letter case of V counts. A translated key is
    // sent on release as well as on press, unlike the paste.
    const Case cases[] = {
        {{'V', 0, MODIFIER_CONTROL}, true, Action::pasteToFocus},
        {{'v', 0, MODIFIER_CONTROL}, true, Action::pasteToFocus},
        {{'V', 0, MODIFIER_CONTROL}, false, Action::leaveToHost},
        {{'V', 0, 0}, true, Action::leaveToHost},
        {{'V', 0, MODIFIER_CONTROL | MODIFIER_SHIFT}, true, Action::leaveToHost},
        {{'C', 0, MODIFIER_CONTROL}, true, Action::leaveToHost},
        // A translated key wins over the paste test.
        {{'V', VKEY_DELETE, MODIFIER_CONTROL}, true, Action::sendToFocus},
        {{0, VKEY_DELETE, 0}, false, Action::sendToFocus},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::routeHostKey(c.key, c.bDown).action, c.action)
            << c.key.character << " virt " << int(c.key.virt) << " modifier " << int(c.key.modifier);
}

// The second argument tells whether the focus is an editor child, the third whether it is the
// shared edit. Only the space is withheld from that edit; Return still reaches it, and a focus
// outside the editor gets nothing.
TEST(HostKeys, TheSharedEditKeepsItsSpacesAndOnlyEditorChildrenTakeKeys)
{
    constexpr std::uint8_t space = 0x20, ret = 0x0D;
    EXPECT_FALSE(Editor::focusTakesKey(space, true, true));
    EXPECT_TRUE(Editor::focusTakesKey(ret, true, true));
    EXPECT_TRUE(Editor::focusTakesKey(space, true, false));
    EXPECT_FALSE(Editor::focusTakesKey(ret, false, false));
}
