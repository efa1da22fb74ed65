#pragma once

#include "patch/state/EditorFileCommands.h"

#include <cstdint>

namespace Controls {
class InPlaceEdit;
}

namespace Editor {

// What the panels, the patch manager and the patch selector ask of the editor's main window, which
// implements it: the file dialogs and message boxes the patch state asks for as well (the base),
// then the diagram's highlight and repaint, the theme, the shared in-place edit and the patch
// manager. GUI thread only.
class EditorCommands : public Patch::EditorFileCommands
{
public:
    // Highlights one operator (0..5) in the algorithm diagram; -1 none.
    virtual void setHighlightedOperator(std::int8_t operatorIndex) = 0;
    virtual void repaintAlgorithm() = 0;
    // The colour theme shown now.
    virtual int getThemeIndex() const = 0;
    // The one in-place edit control every list and field of the editor shares.
    virtual Controls::InPlaceEdit* getInPlaceEdit() = 0;
    // Shows the patch manager, making its window on first use.
    virtual void openPatchManager() = 0;

protected:
    ~EditorCommands() = default;
};

}  // namespace Editor
