/*
 * Parses the text of an input script into a list of InputEvent sorted by time, and converts a key
 * of such an event into the VstKeyCode a plug-in editor receives. Each line is split into words.
 * Modifier and button words go into a base event, and the action then pushes one or more copies of
 * that base with their own time and place. Both directions share the s_keys table: setKey searches
 * it by name, toVstKeyCode by virtual key. Any fault throws with its line number, so a caller gets
 * the whole script or nothing.
 */
#include "vsthost/edit/InputScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace VstHost {

namespace {

// Windows virtual keys, as numbers so that the parser stays portable.
struct NamedKey
{
    // Must be lower case: setKey compares it with the lowered word.
    const char* name;
    int virtualKey;
    unsigned char vstKey;  // 0: none
};
// The function keys have no rows here; both directions compute them from the two constants below.
constexpr NamedKey s_keys[] = {
    {"backspace", 0x08, 1}, {"tab", 0x09, 2},       {"enter", 0x0D, 4},   {"escape", 0x1B, 6},
    {"space", 0x20, 7},     {"pagedown", 0x22, 16}, {"pageup", 0x21, 15}, {"end", 0x23, 9},
    {"home", 0x24, 10},     {"left", 0x25, 11},     {"up", 0x26, 12},     {"right", 0x27, 13},
    {"down", 0x28, 14},     {"insert", 0x2D, 21},   {"delete", 0x2E, 22}, {"multiply", 0x6A, 34},
    {"add", 0x6B, 35},      {"subtract", 0x6D, 37}, {"divide", 0x6F, 39},
};
// F1 to F12 are consecutive in both numberings, so f5 is 0x70 + 4 = 0x74 here and 40 + 4 = 44 for
// VST.
constexpr int s_vkF1 = 0x70;
constexpr unsigned char s_vstF1 = 40;

[[noreturn]] void fault(int line, const std::string& message)
{
    throw std::invalid_argument("line " + std::to_string(line) + ": " + message);
}

double number(int line, const std::string& text)
{
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing end with the end of the text refuses trailing characters such as "1.5s".
    // from_chars accepts "inf" and "nan", so isfinite has to refuse them; a NaN time would also
    // break the ordering the final sort relies on.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        fault(line, "\"" + text + "\" is not a number");
    return value;
}

int integer(int line, const std::string& text)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1.5" stops at the point and is refused, not rounded; a value too large for int comes back
    // as an error in ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        fault(line, "\"" + text + "\" is not a whole number");
    return value;
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void setKey(int line, const std::string& name, InputEvent& event)
{
    // Single characters are taken before lowering, so the case survives in character: "A" gives
    // virtual key 65 with character 65, "a" gives 65 with 97. Shift is not added for a capital.
    // Punctuation without a branch below, such as ";", keeps virtual key 0 and travels by its
    // character alone.
    if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0])) && name[0] != ' ') {
        const char c = name[0];
        event.character = c;
        if (std::isalpha(static_cast<unsigned char>(c)))
            event.virtualKey = std::toupper(static_cast<unsigned char>(c));
        else if (std::isdigit(static_cast<unsigned char>(c)))
            event.virtualKey = c;
        else if (c == '+')
            event.virtualKey = 0x6B;
        else if (c == '-')
            event.virtualKey = 0x6D;
        else if (c == '*')
            event.virtualKey = 0x6A;
        else if (c == '/')
            event.virtualKey = 0x6F;
        return;
    }
    const std::string key = lower(name);
    for (const NamedKey& k : s_keys)
        if (key == k.name) {
            event.virtualKey = k.virtualKey;
            // Space is the one named key that also has a character.
            event.character = k.virtualKey == 0x20 ? ' ' : 0;
            return;
        }
    // A lone "f" was already taken as a letter above. "f13" drops through to the unknown key
    // fault.
    if (key.size() >= 2 && key[0] == 'f') {
        const int n = integer(line, key.substr(1));
        if (n >= 1 && n <= 12) {
            event.virtualKey = s_vkF1 + n - 1;
            return;
        }
    }
    fault(line, "unknown key \"" + name + "\"");
}

}  // namespace

std::vector<InputEvent> parseInputScript(const std::string& text)
{
    std::vector<InputEvent> events;
    std::istringstream lines(text);
    std::string lineText;
    int line = 0;
    while (std::getline(lines, lineText)) {
        // Counted before blank and comment lines are skipped, so that messages give the line as a
        // text editor shows it.
        ++line;
        std::istringstream words(lineText);
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        if (args.empty() || args[0][0] == '#')
            continue;
        if (args.size() < 2)
            fault(line, "a time and an action are needed");
        InputEvent base;
        base.seconds = number(line, args[0]);
        if (base.seconds < 0.0)
            fault(line, "a time before 0");
        const std::string action = lower(args[1]);
        const bool bKey = action == "key" || action == "keydown" || action == "keyup";
        // Modifier and button words may follow the arguments ("right" names the arrow key of a key
        // action).
        std::vector<std::string> values;
        // "0.5 down 10 20 right shift" leaves the values 10 and 20, with button 1 and the shift
        // bit in base. Values keep their original spelling because the case of a key character
        // counts. Modifier words are taken out for key actions too, so "key shift" has no value
        // left and is refused by need.
        for (std::size_t i = 2; i < args.size(); ++i) {
            const std::string w = lower(args[i]);
            if (w == "shift")
                base.modifiers |= InputEvent::shift;
            else if (w == "ctrl" || w == "control")
                base.modifiers |= InputEvent::control;
            else if (w == "alt")
                base.modifiers |= InputEvent::alt;
            else if (w == "right" && !bKey)
                base.button = 1;
            else if (w == "middle" && !bKey)
                base.button = 2;
            else
                values.push_back(args[i]);
        }
        // Each action calls this before it indexes values; it is their only bounds check.
        auto need = [&](std::size_t lowest, std::size_t highest) {
            if (values.size() < lowest || values.size() > highest)
                fault(line, "\"" + action + "\" takes " + std::to_string(lowest) +
                                (highest > lowest ? " to " + std::to_string(highest) : std::string()) +
                                " arguments, not " + std::to_string(values.size()));
        };
        // Copies base as it is at the call, so the button and modifiers reach every event of a
        // click or drag, and setKey must have filled base beforehand.
        auto at = [&](InputEvent::Kind kind, double seconds, int x, int y) {
            InputEvent e = base;
            e.kind = kind;
            e.seconds = seconds;
            e.x = x;
            e.y = y;
            events.push_back(e);
        };
        if (action == "down" || action == "move" || action == "up") {
            need(2, 2);
            const auto kind = action == "down" ? InputEvent::Kind::buttonDown
                              : action == "up" ? InputEvent::Kind::buttonUp
                                               : InputEvent::Kind::move;
            at(kind, base.seconds, integer(line, values[0]), integer(line, values[1]));
        } else if (action == "click") {
            need(2, 2);
            const int x = integer(line, values[0]);
            const int y = integer(line, values[1]);
            at(InputEvent::Kind::buttonDown, base.seconds, x, y);
            at(InputEvent::Kind::buttonUp, base.seconds + 0.05, x, y);
        } else if (action == "drag") {
            need(4, 5);
            const int x1 = integer(line, values[0]);
            const int y1 = integer(line, values[1]);
            const int x2 = integer(line, values[2]);
            const int y2 = integer(line, values[3]);
            const double length = values.size() == 5 ? number(line, values[4]) : 0.3;
            if (length <= 0.0)
                fault(line, "a drag needs a length above 0");
            constexpr int s_moves = 10;
            at(InputEvent::Kind::buttonDown, base.seconds, x1, y1);
            // Time is divided into eleven parts and the path into ten, so the last move reaches
            // the end point before the button goes up: with 0.3 s it comes at about 0.27 s.
            // Multiplying before dividing keeps short drags moving: for a distance of 5, step 2
            // gives 5 * 2 / 10 = 1, where 5 / 10 * 2 would give 0.
            for (int i = 1; i <= s_moves; ++i)
                at(InputEvent::Kind::move, base.seconds + length * i / (s_moves + 1),
                   x1 + (x2 - x1) * i / s_moves, y1 + (y2 - y1) * i / s_moves);
            at(InputEvent::Kind::buttonUp, base.seconds + length, x2, y2);
        } else if (action == "wheel") {
            need(3, 3);
            at(InputEvent::Kind::wheel, base.seconds, integer(line, values[0]), integer(line, values[1]));
            // Set on the event just pushed, since at has already copied base.
            events.back().notches = integer(line, values[2]);
        } else if (bKey) {
            need(1, 1);
            setKey(line, values[0], base);
            // "key" passes both tests and gives a press and a release 50 ms later; the other two
            // actions pass one test each and use the line's own time.
            if (action != "keyup")
                at(InputEvent::Kind::keyDown, base.seconds, 0, 0);
            if (action != "keydown")
                at(InputEvent::Kind::keyUp, base.seconds + (action == "key" ? 0.05 : 0.0), 0, 0);
        } else {
            fault(line, "unknown action \"" + args[1] + "\"");
        }
    }
    // Script lines may come in any order, and a key at 0.5 s lands among the moves of a drag that
    // spans it. The sort must be stable so that events of equal time keep the order of the script.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.seconds < b.seconds; });
    return events;
}

VstKeyCode toVstKeyCode(int virtualKey, int character, std::uint8_t modifiers)
{
    VstKeyCode code{0, 0, 0};
    for (const NamedKey& k : s_keys)
        if (k.virtualKey == virtualKey)
            code.virt = k.vstKey;
    // Covers 0x70 to 0x7B, giving 40 to 51.
    if (virtualKey >= s_vkF1 && virtualKey < s_vkF1 + 12)
        code.virt = static_cast<unsigned char>(s_vstF1 + virtualKey - s_vkF1);
    // Keys with a VST code send no character, except space (7), which sends both.
    if (code.virt == 0 || code.virt == 7)
        code.character = std::tolower(static_cast<unsigned char>(character));
    // The bits are moved one by one because the two layouts differ: control and alt are 2 | 4 = 6
    // in InputEvent but 8 | 2 = 10 here.
    code.modifier = static_cast<unsigned char>(((modifiers & InputEvent::shift) ? 1 : 0) |
                                               ((modifiers & InputEvent::alt) ? 2 : 0) |
                                               ((modifiers & InputEvent::control) ? 8 : 0));
    return code;
}

}  // namespace VstHost
