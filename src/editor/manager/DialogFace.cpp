/*
 * Paints dialogs with the stock DC brush, whose colour is set on the device context just before
 * use, so no brush is created or owned here.
 */
#include "editor/manager/DialogFace.h"

#include "controls/colour/ColourThemes.h"

namespace Editor {

const ColourTheme& dialogTheme()
{
    return s_colourThemes[0];
}

LRESULT dialogStaticColours(HDC dc, bool bSetText)
{
    SetBkMode(dc, TRANSPARENT);
    if (bSetText)
        SetTextColor(dc, dialogTheme().colour(ThemeField::dialogText));
    SetDCBrushColor(dc, dialogTheme().colour(ThemeField::dialogBackground));
    // A stock object belongs to the system and must not be deleted by the caller.
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

BOOL eraseDialogFace(HWND dialog, HDC dc)
{
    RECT client{};
    GetClientRect(dialog, &client);
    SetDCBrushColor(dc, dialogTheme().colour(ThemeField::dialogBackground));
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    return TRUE;
}

}  // namespace Editor
