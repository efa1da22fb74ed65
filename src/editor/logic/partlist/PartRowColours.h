#pragma once

#include "controls/colour/ColourMaths.h"
#include "controls/colour/ColourThemes.h"
#include "controls/colour/ThemeFields.h"

#include <array>

namespace Editor {

// The colours of a part row, read from one colour theme: the row's background, its buttons, the
// accent group of its value controls and its meter.
struct PartRowColours
{
    Colour face;  // every control's background
    Colour buttonFace;
    Colour buttonText;
    Colour buttonTextHot;
    Colour lock;                   // a locked control's background
    Colour muteOn;                 // an active mute's caption, readable on the button's face
    std::array<Colour, 3> accent;  // dark, normal, bright of the rows' accent group
    Colour selectorText;           // the bright accent, readable on the dark one
    Colour selectorHighlight;      // the bright accent, 15 brighter in each channel
    Colour popupText;              // 70 percent of the way from the dark accent to the bright one
    Colour labelText;
    std::array<Colour, 2> meterClipMarks;   // off, on
    std::array<Colour, 5> meterBars;        // empty, then four stops
    std::array<Colour, 2> currentGradient;  // the current part's background, top and bottom
    std::array<Colour, 2> gradient;         // the other rows'
    Colour frameLight;                      // the raised frame's light edge over the face
};

PartRowColours partRowColours(const ColourTheme& theme);

}  // namespace Editor
