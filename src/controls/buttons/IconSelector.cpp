/*
 * Shows the current choice as a tinted icon and lets the user pick another from a drop-down list
 * of icons. The base class supplies mouse handling and notification; the code here adds colours,
 * painting and the list. Icon selectors share one list and one adapter: a popup-mode setup creates
 * the list, and openPopup gives it the model, colours and painter before opening it. The framed
 * face is drawn when the background is erased, and paint adds only the icon and the hover arrows.
 */
#include "controls/buttons/IconSelector.h"

#include "common/Assert.h"
#include "controls/base/Painters.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"

#include <algorithm>
#include <memory>

namespace Controls {

namespace {

std::unique_ptr<IconPopupList> s_iconPopupList;
IconChoiceAdapter s_iconChoiceAdapter;

}  // namespace

// IconPopupList

void IconPopupList::drawRows(int firstRow, int lastRow, ui::Dc* dc, const RECT& client, RECT rowRect,
                             const ListRows& rows)
{
    // The strip right of the rows.
    const RECT strip{rowRect.right, client.top, client.right, client.bottom};
    dc->fillSolidRect(strip, _colours[background]);
    ListModel* model = getModel();
    if (model == nullptr)
        return;
    // The row rectangle moves on in the loop header, so a row without an item still takes up its
    // place when it is skipped.
    for (int row = firstRow; row <= lastRow; ++row, OffsetRect(&rowRect, 0, _rowHeight)) {
        ListItem* item = rows.rowItem(*model, _modelKey, row);
        if (item == nullptr)
            continue;
        // The rows of the icon list are the shared adapter's: the item just read is its icon.
        const HBITMAP mask = model == &s_iconChoiceAdapter ? s_iconChoiceAdapter.content()
                             : _iconSource                 ? _iconSource(_modelKey, rows.modelIndex(row))
                                                           : nullptr;
        const bool bCurrent = row == _currentRow;
        const bool bHot = row == _hotRow;
        COLORREF pair[2] = {_colours[background], _colours[text]};
        // Style 0 puts the highlight behind the icon, any other style puts it into the icon's own
        // colour. A row both current and hot follows _currentStyle.
        if (bCurrent || bHot) {
            const bool bSuppressed = bCurrent ? _currentStyle != 0 : _hotStyle != 0;
            pair[0] = bSuppressed ? _colours[background] : _colours[highlight];
            pair[1] = bSuppressed ? _colours[highlight] : _colours[text];
        }
        if (_bFlat) {
            dc->fillSolidRect(rowRect, bHot ? _colours[shade] : _colours[background]);
        } else {
            const COLORREF colours[2] = {_colours[background], _colours[shade]};
            gradientFillRect(dc, &rowRect, colours, GRADIENT_FILL_RECT_V);
        }
        SOLVANE_ASSERT(_painter);
        if (_painter && mask != nullptr)
            _painter(mask, dc, client, rowRect, pair);
    }
}

// IconSelector

IconSelector::IconSelector()
{
    ChoiceSelector::setup(cycleMode, 1, BackgroundSource{});
    // No highlight is given, so the base makes it the same as the icon colour, 0xDCDCDC.
    setColours(keepColour, 0xC8C8C8, 0xDCDCDC, keepColour);
}

IconSelector::~IconSelector()
{
    if (s_iconPopupList != nullptr)
        s_iconPopupList->forgetClient(this);
}

IconPopupList* IconSelector::sharedPopup()
{
    return s_iconPopupList.get();
}

void IconSelector::setModel(std::uint64_t key, IconChoiceModel* model)
{
    _modelKey = key;
    _pModel = model;
    _pIconModel = model;
}

IconSelector& IconSelector::setup(std::uint8_t mode, std::uint8_t option, const BackgroundSource& bg)
{
    if (mode == popupMode) {
        if (s_iconPopupList == nullptr) {
            s_iconPopupList = std::make_unique<IconPopupList>();
            s_iconPopupList->setRowStyle(0, 0, false);
        }
        s_iconPopupList->setRowStyle(option, option, true);
    }
    ChoiceSelector::setup(mode, option, bg);
    return *this;
}

IconSelector& IconSelector::setColours(COLORREF background, COLORREF face, COLORREF icon, COLORREF highlight)
{
    ChoiceSelector::setColours(background, face, icon, highlight);
    return *this;
}

void IconSelector::layout()
{
    _bHover = false;
    // At scale 1.5 the unit rounds to 2, so a client of 40 by 20 leaves a face from 2, 2 to 38,
    // 18.
    setPixelUnit(static_cast<std::int8_t>(roundHalfAway(getUIScale(hwnd()).x())));
    _faceRect = getClientRect();
    if (pixelUnit() != 0)
        InflateRect(&_faceRect, -pixelUnit(), -pixelUnit());
}

bool IconSelector::isPopupOpen()
{
    return s_iconPopupList != nullptr && s_iconPopupList->isOpen() && s_iconPopupList->isOwnedBy(this);
}

ListModel* IconSelector::getModel(std::uint64_t)
{
    return &s_iconChoiceAdapter;
}

void IconSelector::colourPair(COLORREF pair[2])
{
    // While the pointer is here or the list is open, the option decides what takes the highlight:
    // the face with 0, otherwise the icon. Dimming then darkens one of the two, chosen by
    // comparing the plain text and face colours, not the highlighted pair.
    if (_bTracking || isPopupOpen()) {
        pair[0] = _option != 0 ? _faceColour : _highlightColour;
        pair[1] = _option != 0 ? _highlightColour : _textColour;
    } else {
        pair[0] = _faceColour;
        pair[1] = _textColour;
    }
    if (isDimmed()) {
        if (colourValue(_textColour) > colourValue(_faceColour))
            pair[1] = scaleColour(pair[1], -0.2f);
        else
            pair[0] = scaleColour(pair[0], -0.2f);
    }
}

void IconSelector::openPopup()
{
    if (s_iconPopupList == nullptr || _pIconModel == nullptr)
        return;
    // Set before the list opens, as getModel returns this shared adapter and the model left in it
    // may be another selector's.
    s_iconChoiceAdapter.setChoiceModel(_pIconModel);
    POINT position{_faceRect.left, _faceRect.top};
    ClientToScreen(hwnd(), &position);
    // With the face's corner and size and no margins, a list row is exactly as large as the face.
    const SIZE rowSize{_faceRect.right - _faceRect.left, _faceRect.bottom - _faceRect.top};
    s_iconPopupList->setColours(adjustColourBrightness(_faceColour, -0.08f),
                                adjustColourBrightness(_faceColour, 0.05f), _textColour, _highlightColour,
                                PopupListBase::keepColour);
    s_iconPopupList->setPainter(
        [](HBITMAP mask, ui::Dc* dc, const RECT& client, const RECT& row, const COLORREF pair[2]) {
            drawTintedMask(mask, dc, &client, &row, pair, 1.0f, false);
        });
    s_iconPopupList->open(0, this, position, rowSize, RECT{0, 0, 0, 0}, _index, 3, 0, false);
}

void IconSelector::eraseBackground(ui::Dc* dc)
{
    eraseFace(dc, 1);
}

void IconSelector::paint()
{
    // Made before the early return, since Windows keeps sending WM_PAINT until the update region
    // is validated. Without a valid item the erased face stays empty.
    ClientPaintDC dc(this);
    if (_pIconModel == nullptr || _index < 0 || _index >= itemCount())
        return;
    const HBITMAP mask = _pIconModel->item(_modelKey, _index);
    COLORREF pair[2];
    colourPair(pair);
    if (mask != nullptr)
        drawTintedMask(mask, &dc, &dc.clientRect, &_faceRect, pair, _bHover ? 0.5f : 1.0f, true);
    if (_bHover)
        drawArrows(hwnd(), &dc, dc.clientRect, _faceRect, _textColour);
}

}  // namespace Controls
