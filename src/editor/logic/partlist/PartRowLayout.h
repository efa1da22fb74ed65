#pragma once

#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>

// Where the part list puts its rows and where a row puts its controls, at scale 1. Free of Windows,
// so it is tested natively; the window styles are the system's numbers, which the row checks
// against the system's names when it is compiled.
namespace Editor {

// The controls of a row, in the order they are created.
enum class PartRowControl : std::uint8_t
{
    AddButton,
    DeleteButton,
    NumberLabel,
    NameSelector,
    KeyRange,
    ChannelLabel,
    ChannelSelector,
    VoicesLabel,
    VoicesSelector,
    PanSlider,
    MuteToggle,
    LevelSlider,
    Meter,
};

namespace PartRowStyle {
constexpr std::uint32_t child = 0x50000000;         // WS_CHILD | WS_VISIBLE
constexpr std::uint32_t tabStop = child | 0x10000;  // and WS_TABSTOP
constexpr std::uint32_t noParentNotify = 0x4;       // WS_EX_NOPARENTNOTIFY
}  // namespace PartRowStyle

// The command identifiers the row's controls send.
namespace PartRowCommand {
constexpr int add = 10;
constexpr int remove = 11;
constexpr int name = 12;
constexpr int mute = 13;
}  // namespace PartRowCommand

// One control of a row. A null class is the control's own; "STATIC" the system's text. Only the
// name selector and the meter tell the row of their clicks (no WS_EX_NOPARENTNOTIFY): a click on
// either makes the row's part current.
struct PartRowControlLayout
{
    PartRowControl control;
    std::int32_t id;
    PixelRect rect;  // design pixels at scale 1
    std::uint32_t style;
    const char* text;
    const char* windowClass;
    std::uint32_t exStyle;
};

constexpr int s_partRowControlCount = 13;

// The meter's right edge is 0 here: it reaches to 3 pixels before the row's right edge, which only
// the row's width tells (partRowMeterRight).
inline constexpr std::array<PartRowControlLayout, s_partRowControlCount> s_partRowControls{{
    {PartRowControl::AddButton,
     PartRowCommand::add,
     {3, 4, 16, 17},
     PartRowStyle::tabStop,
     "+",
     nullptr,
     PartRowStyle::noParentNotify},
    {PartRowControl::DeleteButton,
     PartRowCommand::remove,
     {3, 4, 16, 17},
     PartRowStyle::tabStop,
     "-",
     nullptr,
     PartRowStyle::noParentNotify},
    {PartRowControl::NumberLabel,
     0,
     {18, 3, 25, 15},
     PartRowStyle::child,
     nullptr,
     "STATIC",
     PartRowStyle::noParentNotify},
    {PartRowControl::NameSelector,
     PartRowCommand::name,
     {26, 3, 171, 19},
     PartRowStyle::child,
     nullptr,
     nullptr,
     0},
    {PartRowControl::KeyRange,
     0,
     {174, 5, 261, 15},
     PartRowStyle::child,
     nullptr,
     nullptr,
     PartRowStyle::noParentNotify},
    {PartRowControl::ChannelLabel,
     0,
     {261, 4, 277, 16},
     PartRowStyle::child,
     "Ch",
     "STATIC",
     PartRowStyle::noParentNotify},
    {PartRowControl::ChannelSelector,
     0,
     {277, 4, 294, 17},
     PartRowStyle::child,
     nullptr,
     nullptr,
     PartRowStyle::noParentNotify},
    {PartRowControl::VoicesLabel,
     0,
     {295, 4, 304, 16},
     PartRowStyle::child,
     "V",
     "STATIC",
     PartRowStyle::noParentNotify},
    {PartRowControl::VoicesSelector,
     0,
     {305, 4, 322, 17},
     PartRowStyle::child,
     nullptr,
     nullptr,
     PartRowStyle::noParentNotify},
    {PartRowControl::PanSlider,
     0,
     {325, 5, 386, 15},
     PartRowStyle::child,
     nullptr,
     nullptr,
     PartRowStyle::noParentNotify},
    {PartRowControl::MuteToggle,
     PartRowCommand::mute,
     {389, 4, 402, 17},
     PartRowStyle::tabStop,
     "M",
     nullptr,
     PartRowStyle::noParentNotify},
    {PartRowControl::LevelSlider,
     0,
     {404, 5, 468, 15},
     PartRowStyle::child,
     nullptr,
     nullptr,
     PartRowStyle::noParentNotify},
    {PartRowControl::Meter, 0, {471, 4, 471, 17}, PartRowStyle::child, nullptr, nullptr, 0},
}};

// Every control sits at the place of its own kind, so the row can look a control up by kind.
constexpr bool partRowTableIsInOrder()
{
    for (int i = 0; i < s_partRowControlCount; ++i)
        if (static_cast<int>(s_partRowControls[static_cast<std::size_t>(i)].control) != i)
            return false;
    return true;
}
static_assert(partRowTableIsInOrder());
// The add and delete buttons share one place: a row shows one of them.
static_assert(s_partRowControls[0].rect == s_partRowControls[1].rect);

constexpr const PartRowControlLayout& partRowControl(PartRowControl c)
{
    return s_partRowControls[static_cast<std::size_t>(c)];
}

// The meter's right edge in design pixels for a row clientWidth device pixels wide at horizontal
// scale scaleX: 3 design pixels short of the row's right edge.
int partRowMeterRight(int clientWidth, float scaleX);

// The part list shows at most four rows: the parts and, while there are fewer than four, the
// placeholder that adds one.
constexpr int s_partListMaxRows = 4;
constexpr int partListRowCount(int partCount)
{
    return partCount < s_partListMaxRows ? partCount + 1 : s_partListMaxRows;
}

// Row i's cell in a panel of width x height: two columns of two, the left column first, each
// column top to bottom.
PixelRect partListCell(int index, int width, int height);

}  // namespace Editor
