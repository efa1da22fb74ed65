#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/lists/ListModel.h"
#include "controls/lists/PopupList.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

namespace Controls {

// The base of the controls that show one item of a short list and let the user pick another: by
// clicking through the items in turn (cycle mode: left click forward, right click back, both
// wrapping past disabled items) or from a drop-down list (popup mode). The wheel steps without
// wrapping. Every change made by the user reaches the parent as WM_NOTIFY code 1 with a plain
// NMHDR; setSelection never notifies. Draws nothing itself. GUI thread only.
class ChoiceSelector : public CustomWnd, public PopupClient
{
public:
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);
    enum Mode : std::uint8_t
    {
        cycleMode = 0,
        popupMode = 1,
        noMode = 0xFF,  // clicks do nothing
    };

    ChoiceSelector();
    ~ChoiceSelector() override;

    void setup(std::uint8_t mode, std::uint8_t option, const BackgroundSource& bg);
    // Negative indexes, and indexes at or past the model's count, change nothing. repaintMode 2:
    // no repaint.
    void setSelection(int index, int repaintMode);
    int getSelection() const { return _index; }
    void setColours(COLORREF background, COLORREF face, COLORREF text, COLORREF highlight);

    std::uint8_t mode() const { return _mode; }
    bool isHovered() const { return _bHover; }
    COLORREF currentBackground() const { return _currentBackground; }

    virtual void layout() = 0;
    virtual void openPopup() = 0;
    virtual bool isPopupOpen() = 0;
    virtual bool isItemEnabled(int index) { return true; }
    // Sends WM_NOTIFY {window, control id, code 1} to the parent.
    virtual void notifyParent();

    // PopupClient
    ui::Wnd* ownerWindow() override { return this; }
    PopupChoice onItemChosen(std::uint64_t key, int index) override;
    void onPopupClosed() override;

    // The arrow pair (up and down triangles at the right edge) as an alpha mask of the given size,
    // shared by every selector of the process; made once per size with the window's scale.
    static HBITMAP getArrowMask(HWND wnd, SIZE size);
    // Draws the arrow pair in one colour over face (clipped to clip), as a hovered selector shows it.
    static void drawArrows(HWND wnd, ui::Dc* dc, const RECT& clip, const RECT& face, COLORREF colour);

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The face, on WM_PAINT.
    virtual void paint() = 0;
    // The framed face on the parent's background (frame style of paintWidgetBackground).
    void eraseFace(ui::Dc* dc, std::uint8_t frameStyle);
    void preSubclassWindow() override { layout(); }
    void layoutParts() override { layout(); }
    // The model's item count, 0 without a model.
    int itemCount();
    // Stores an index the user picked, tells the parent and repaints.
    void userChose(int index);

    bool _bBackgroundOverridden = false;
    COLORREF _background = 0;
    COLORREF _currentBackground = 0;
    BackgroundSource _backgroundSource;
    std::uint64_t _modelKey = 0;
    ChoiceModelBase* _pModel = nullptr;
    std::uint8_t _mode = noMode;
    std::uint8_t _option = 0;
    std::int16_t _index = -1;
    COLORREF _faceColour = 0;
    COLORREF _textColour = 0;
    COLORREF _highlightColour = 0;
    bool _bTracking = false;
    bool _bPressed = false;
    bool _bHover = false;
    bool _bSuppressHover = false;

private:
    int nextEnabled(int from, int direction);
    void onWheel(int delta, UINT keys);
};

// A choice model seen as a ListModel, for a selector's drop-down list: the items only, no extra
// rows. A text item shows its text in every column; other contents show no text and are read
// with content().
template <typename Content> class ChoiceListAdapterT : public ListModel, public PlainListItem
{
public:
    void setChoiceModel(ChoiceModelT<Content>* model) { _pChoiceModel = model; }
    ChoiceModelT<Content>* choiceModel() const { return _pChoiceModel; }
    // The content of the item last asked for.
    Content content()
    {
        return _pChoiceModel != nullptr && _itemIndex >= 0 ? _pChoiceModel->item(0, _itemIndex) : Content{};
    }

    int itemCount(std::uint64_t key, bool) override
    {
        return _pChoiceModel != nullptr ? std::max(_pChoiceModel->itemCount(key), 0) : 0;
    }
    ExtraRowCounts extraRows(std::uint64_t) override { return {}; }
    ListItem* extraRow(std::uint64_t, int) override { return nullptr; }
    ListItem* item(std::uint64_t key, int index) override
    {
        if (index < 0 || index >= itemCount(key, false))
            return nullptr;
        _itemIndex = index;
        return this;
    }
    int findByInitial(std::uint64_t, int, char) override { return -1; }
    void setListener(std::uint64_t, bool, ListModelListener*) override {}
    int backRow(std::uint64_t) override { return -1; }
    int select(std::uint64_t, int) override { return selectNothingChanged; }
    void deselect(std::uint64_t) override {}
    bool isEditable(std::uint64_t) override { return false; }
    int columnMode(std::uint64_t) override { return 1; }
    bool showNumbers(std::uint64_t) override { return false; }

    bool isEnabled() override
    {
        return _pChoiceModel != nullptr && _pChoiceModel->isItemEnabled(0, _itemIndex);
    }
    std::string text(int) override
    {
        if constexpr (std::is_same_v<Content, std::string>)
            return content();
        else
            return {};
    }

private:
    ChoiceModelT<Content>* _pChoiceModel = nullptr;
    int _itemIndex = -1;
};

using ChoiceListAdapter = ChoiceListAdapterT<std::string>;

// The selector that shows the current item's text centred in a framed face. In popup mode it
// opens the one drop-down list that all text selectors of the process share.
class TextSelector : public ChoiceSelector
{
public:
    TextSelector();
    ~TextSelector() override;

    void setModel(std::uint64_t key, ChoiceModel* model);
    // textHeight: design height of the text line at scale 1; -1 = the control's height less 4.
    // option 1: the popup takes the selector's colours and both its highlight styles are 1.
    TextSelector& setup(std::uint8_t mode, std::uint8_t option, std::int16_t textHeight,
                        const BackgroundSource& bg);
    TextSelector& setColours(COLORREF background, COLORREF face, COLORREF text, COLORREF highlight,
                             COLORREF firstItemColour, COLORREF popupTextColour);

    void layout() override;
    void openPopup() override;
    bool isPopupOpen() override;
    ListModel* getModel(std::uint64_t key) override;

    const RECT& textRect() const { return _textRect; }
    int fontSize() const { return _fontSize; }
    // The item's text as the selector shows it: "-- none --" without an item.
    std::string shownText();

    // Shared by every text selector; created by the first popup-mode setup.
    static PopupList* sharedPopup();

protected:
    void eraseBackground(ui::Dc* dc) override;
    void paint() override;

    ChoiceModel* _pTextModel = nullptr;
    std::int16_t _textHeight = 16;
    std::int16_t _fontSize = 0;
    RECT _textRect{};
    COLORREF _firstItemColour = keepColour;
    COLORREF _popupTextColour = keepColour;
};

// The colour t of the way from a to b, channel by channel (t in 0..1).
COLORREF blendColours(COLORREF a, COLORREF b, float t);

}  // namespace Controls
