#pragma once

#include <windows.h>

struct ColourTheme;

namespace Editor {

// The theme every dialog of the editor is drawn in: the first.
const ColourTheme& dialogTheme();

// The face of the editor's dialogs, always in the colours of the first theme whatever theme the
// editor shows: the background under the static texts (WM_CTLCOLORSTATIC, with the dialog's text
// colour when bSetText) and the erased client area (WM_ERASEBKGND).
LRESULT dialogStaticColours(HDC dc, bool bSetText);
BOOL eraseDialogFace(HWND dialog, HDC dc);

}  // namespace Editor
