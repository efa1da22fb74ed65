#pragma once

#include "platform/vst/VstAbi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VstHost {

// One input event the editor command plays into the plug-in's editor at its time.
struct InputEvent
{
    enum class Kind
    {
        buttonDown,
        move,
        buttonUp,
        wheel,
        keyDown,
        keyUp
    };
    enum Modifier : std::uint8_t
    {
        shift = 1,
        control = 2,
        alt = 4
    };
    double seconds = 0.0;
    Kind kind = Kind::move;
    // Client coordinates of the editor window.
    int x = 0;
    int y = 0;
    int button = 0;   // 0 left, 1 right, 2 middle
    int notches = 0;  // wheel: positive away from the user
    // Keys: the Windows virtual key and, for a printable key, its character (else 0).
    int virtualKey = 0;
    int character = 0;
    std::uint8_t modifiers = 0;
};

// Reads an input script: one action a line, "SECONDS ACTION ARGUMENTS [MODIFIERS]", blank lines
// and lines starting with '#' skipped. Actions:
//   down X Y / move X Y / up X Y       a button (left, or "right"/"middle" among the modifiers)
//   click X Y                          down, then up 50 ms later
//   drag X1 Y1 X2 Y2 [SECONDS]         down, ten moves in a straight line, up (0.3 s by default)
//   wheel X Y NOTCHES                  a wheel turn (positive away from the user)
//   key NAME / keydown NAME / keyup NAME
// Modifiers: shift, ctrl, alt. A key NAME is one printable character or one of enter, escape,
// space, tab, backspace, delete, insert, home, end, pageup, pagedown, left, right, up, down,
// add, subtract, multiply, divide, f1..f12. Answers the events in time order; throws
// std::invalid_argument naming the line of a fault.
std::vector<InputEvent> parseInputScript(const std::string& text);

// The key as a VST host hands it to the editor: the VST virtual key for the keys that have one,
// else the character (lower case) with virt 0; the modifier bits shift 1, alt 2, control 8.
VstKeyCode toVstKeyCode(int virtualKey, int character, std::uint8_t modifiers);

}  // namespace VstHost
