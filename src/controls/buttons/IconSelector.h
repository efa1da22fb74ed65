#pragma once

#include "controls/buttons/ChoiceSelector.h"
#include "controls/lists/PopupList.h"

#include <windows.h>

#include <functional>
#include <utility>

namespace Controls {

// The icon form of a choice: each item is a mask bitmap (not owned) whose alpha the selector
// tints.
using IconChoiceModel = ChoiceModelT<HBITMAP>;

// The drop-down list of the icon selectors: every row is an icon drawn by the row painter over a
// flat or gradient row background. Its row styles say whether the current and the hot row give
// up the highlight fill for a highlight-coloured icon (1) or keep it (0).
class IconPopupList : public PopupListBase
{
public:
    // (mask, context, the list's client rectangle, the row rectangle, {fill, foreground})
    using RowPainter = std::function<void(HBITMAP, ui::Dc*, const RECT&, const RECT&, const COLORREF[2])>;
    void setPainter(RowPainter painter) { _painter = std::move(painter); }
    // Where the icons come from when the list shows another model than the icon selectors' shared
    // adapter: (model key, item index) -> mask, null for none.
    using IconSource = std::function<HBITMAP(std::uint64_t key, int item)>;
    void setIconSource(IconSource source) { _iconSource = std::move(source); }

protected:
    void drawRows(int firstRow, int lastRow, ui::Dc* dc, const RECT& client, RECT rowRect,
                  const ListRows& rows) override;

private:
    RowPainter _painter;
    IconSource _iconSource;
};

// The icon model seen as a list model for the shared icon list.
using IconChoiceAdapter = ChoiceListAdapterT<HBITMAP>;

// A choice selector whose items are pictures: each item's mask drawn in the selector's icon
// colour on its face. In popup mode a click opens the one icon list that all icon selectors of
// the process share, showing every item as an icon row of the selector's own size. With the
// option byte set, a hovered selector shows its icon in the highlight colour on the normal face;
// without it, the normal icon on a highlighted face. GUI thread only.
class IconSelector : public ChoiceSelector
{
public:
    IconSelector();
    ~IconSelector() override;

    void setModel(std::uint64_t key, IconChoiceModel* model);
    IconSelector& setup(std::uint8_t mode, std::uint8_t option, const BackgroundSource& bg);
    // background, face, icon, highlight; -1 keeps (a highlight of -1 with a new icon colour takes
    // the icon colour).
    IconSelector& setColours(COLORREF background, COLORREF face, COLORREF icon, COLORREF highlight);

    void layout() override;
    void openPopup() override;
    bool isPopupOpen() override;
    ListModel* getModel(std::uint64_t key) override;

    // The {fill, icon} colours the face is drawn in now.
    void colourPair(COLORREF pair[2]);
    const RECT& faceRect() const { return _faceRect; }

    static IconPopupList* sharedPopup();

protected:
    void eraseBackground(ui::Dc* dc) override;
    void paint() override;

    IconChoiceModel* _pIconModel = nullptr;
    RECT _faceRect{};
};

}  // namespace Controls
