#pragma once

#include "controls/colour/ColourThemes.h"

#include <cstdint>

namespace Controls {

// What an object with drawings that depend on the colour theme embeds (the editor's panels and the
// modulation source selectors). On a theme change the main window stores the new theme index in
// every client, then calls onThemeChanged, on which the client drops its cached drawings and
// repaints from the theme of that index. GUI thread only.
class ThemeClient
{
public:
    std::int32_t getThemeIndex() const { return _themeIndex; }
    // The theme of the stored index; an index outside the table reads the nearest theme.
    const ColourTheme& theme() const
    {
        const std::int32_t i = _themeIndex < 0               ? 0
                               : _themeIndex >= s_themeCount ? s_themeCount - 1
                                                             : _themeIndex;
        return s_colourThemes[static_cast<std::size_t>(i)];
    }
    // The main window's step: the index first, then the client's own reaction.
    void applyTheme(std::int32_t themeIndex)
    {
        _themeIndex = themeIndex;
        onThemeChanged();
    }

    virtual void onThemeChanged() = 0;

protected:
    explicit ThemeClient(std::int32_t themeIndex = 0) : _themeIndex(themeIndex) {}
    ~ThemeClient() = default;

private:
    std::int32_t _themeIndex;
};

}  // namespace Controls
