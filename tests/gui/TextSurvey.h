#pragma once

// What a user reads in a window and everything in it, checked on what is painted: every text the
// controls draw (seen at the program's own calls of DrawTextA, which the survey takes over in this
// program's import table while it lives) and every system static text, each measured where its
// glyphs leave ink (drawn again off the screen in its own font and format). A text is not whole
// when its ink leaves the rectangle it was given or the part of the window it can reach, when
// another window lies over it, or when it runs into another text; it is faint when none of its
// pixels stands out from the ground around it by 3:1. Controls that scroll or elide their texts by
// design are named in the survey's own table.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace guitest {

// One text as a control drew it, in the client coordinates of the window it belongs to (a memory
// context drawn during a paint stands in for the painted window's client area): the rectangle the
// drawing gave it, the box its glyphs' ink takes there, the part of the window the drawing can
// reach, and its text colour.
struct DrawnText
{
    HWND wnd = nullptr;
    std::string text;
    UINT format = 0;
    RECT room{}, box{}, reach{};
    COLORREF ink = 0;
    long order = 0;  // when it was drawn, among the paints the survey saw
};

// One paint the survey saw: the window and the part of the screen it painted.
struct SeenPaint
{
    HWND wnd = nullptr;
    RECT onScreen{};
    long order = 0;
};

class TextSurvey
{
public:
    TextSurvey();
    ~TextSurvey();
    TextSurvey(const TextSurvey&) = delete;
    TextSurvey& operator=(const TextSurvey&) = delete;

    struct Checks
    {
        bool bFit = true;       // whole, uncovered, apart from its neighbours
        bool bContrast = true;  // standing out from what lies behind it
    };
    // Repaints root and everything in it, taking its pixels in screen-sized tiles (sliding `slide`,
    // a child of the test frame, or root itself when slide is null and root a top-level window),
    // and notes what is wrong with each text it shows; `scene` heads each note. With a shot name
    // the pixels surveyed are kept as that screenshot.
    void survey(HWND root, HWND slide, const std::string& scene, Checks checks,
                const std::string& shotName = {});

    // The paints since the last forgetPaints(), the editor's first paint say, checked as they left
    // the screen, without painting again: every text whole in its rectangle (as survey's fit
    // check), and none painted over by a window that painted there later without the text's own
    // window drawing it again: a sibling over it, one under it whose paint is not clipped (no
    // WS_CLIPSIBLINGS), or a parent that does not clip its children. Notes go to `clipped`.
    void surveyPainted(HWND root, const std::string& scene);
    void forgetPaints();

    std::vector<std::string> clipped;
    std::vector<std::string> faint;
    int textsSeen = 0;

    // Called by the hooked drawing.
    void textDrawn(const DrawnText& text) { _drawn.push_back(text); }
    void painted(const SeenPaint& paint) { _paints.push_back(paint); }

private:
    std::vector<DrawnText> _drawn;
    std::vector<SeenPaint> _paints;
};

// One note a line, for a failure message.
std::string lines(const std::vector<std::string>& notes);

}  // namespace guitest
