/*
 * Decides whether a key from the host goes to the focused control, becomes a paste or stays with
 * the host. The list of key pairs is expanded at compile time into a table indexed by the host's
 * key number, and static assertions check it. routeHostKey asks that table first and looks at the
 * character only when it has no entry; focusTakesKey is a separate test of the window that has the
 * focus.
 */
#include "editor/logic/main/HostKeys.h"

#include <array>
#include <utility>

namespace Editor {

namespace {

// The system's virtual keys as numbers, so that this stays portable.
constexpr std::pair<std::uint8_t, std::uint8_t> s_forwardedKeys[] = {
    {VKEY_RETURN, 0x0D}, {VKEY_ENTER, 0x0D},     {VKEY_ESCAPE, 0x1B},   {VKEY_SPACE, 0x20},
    {VKEY_END, 0x23},    {VKEY_HOME, 0x24},      {VKEY_PAGEUP, 0x21},   {VKEY_PAGEDOWN, 0x22},
    {VKEY_SELECT, 0x29}, {VKEY_INSERT, 0x2D},    {VKEY_DELETE, 0x2E},   {VKEY_MULTIPLY, 0x6A},
    {VKEY_ADD, 0x6B},    {VKEY_SEPARATOR, 0x6C}, {VKEY_SUBTRACT, 0x6D}, {VKEY_DIVIDE, 0x6F},
    {VKEY_F2, 0x71},     {VKEY_CONTROL, 0x11},   {VKEY_ALT, 0xA4},      {VKEY_EQUALS, 0x92},
};

constexpr std::uint8_t s_windowsSpace = 0x20;

constexpr std::array<std::uint8_t, 256> makeKeyTable()
{
    // Zeroed first, so a number missing from the list reads 0, the value for "not forwarded".
    std::array<std::uint8_t, 256> table{};
    for (const auto& [vstKey, windowsKey] : s_forwardedKeys)
        table[vstKey] = windowsKey;
    return table;
}

constexpr std::array<std::uint8_t, 256> s_keyTable = makeKeyTable();

// A repeated host key would let the later pair silently win in makeKeyTable. Only the host's side
// must be unique: Return and Enter both give 0x0D.
constexpr bool eachKeyOnce()
{
    for (std::size_t i = 0; i < std::size(s_forwardedKeys); ++i)
        for (std::size_t j = i + 1; j < std::size(s_forwardedKeys); ++j)
            if (s_forwardedKeys[i].first == s_forwardedKeys[j].first)
                return false;
    return true;
}
static_assert(eachKeyOnce(), "a key number is mapped twice");
static_assert(s_keyTable[VKEY_LEFT] == 0 && s_keyTable[VKEY_BACK] == 0 && s_keyTable[VKEY_TAB] == 0,
              "arrows, backspace and tab stay with the host");
// The Ctrl+V test in routeHostKey is reached only because key number 0 finds no entry.
static_assert(s_keyTable[0] == 0, "a plain character is no key to forward");

}  // namespace

std::uint8_t windowsKeyOfVstKey(std::uint8_t vstKey)
{
    return s_keyTable[vstKey];
}

HostKeyRoute routeHostKey(const VstKeyCode& key, bool bKeyDown)
{
    const std::uint8_t windowsKey = windowsKeyOfVstKey(key.virt);
    if (windowsKey != 0)
        return {HostKeyRoute::Action::sendToFocus, windowsKey};
    // Hosts differ in the case they give a letter.
    const bool bV = key.character == 'V' || key.character == 'v';
    // Compared for equality, so Ctrl with a further modifier does not paste; the key's release
    // does not either.
    if (bKeyDown && bV && key.modifier == MODIFIER_CONTROL)
        return {HostKeyRoute::Action::pasteToFocus, 0};
    return {};
}

bool focusTakesKey(std::uint8_t windowsKey, bool bFocusIsEditorChild, bool bFocusIsSharedEdit)
{
    return bFocusIsEditorChild && !(bFocusIsSharedEdit && windowsKey == s_windowsSpace);
}

}  // namespace Editor
