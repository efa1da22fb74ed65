#pragma once

#include "platform/ui/Dialog.h"

#include <string>

namespace Editor {

// The panel that says what the plug-in is: name, version, maker and notice from the module's
// version resource, the processor level the sound is rendered at, and the credits in a rich text
// control. A child dialog without controls that change anything; the "?" command places it in the
// settings dialog, below the settings. Its text is composed on the first opening and kept for the
// next. GUI thread only.
class InfoDialog : public ui::Dialog
{
public:
    // Loads the rich text control's library, so its window class exists before the template is made.
    InfoDialog();

    // Makes the window from its template as a child of parent.
    bool create(HWND parent);

    const std::string& getInfoText() const { return _infoText; }

protected:
    BOOL onInitDialog() override;
    void onCancel() override { endDialog(IDCANCEL); }
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // Moves the credits 10 pixels below the information text and fits the dialog's height to it.
    void layOut();

    std::string _infoText;
};

}  // namespace Editor
