#pragma once

#include <windows.h>

#include <cstdint>

namespace Controls {

// Why a value widget reports: the reason codes of SliderNotify and of the range bar's
// valueChanged. A wheel step is a complete edit; a pointer gesture reports Begin once, Change for
// each further step and End when it is over.
enum class SliderReason : std::int32_t
{
    WheelStep = 0,
    Begin = 1,
    Change = 2,
    End = 3,
};

// What the value widgets send with WM_NOTIFY (wParam: the control's id): the header with code 1
// and the reason.
struct SliderNotify
{
    NMHDR hdr;
    std::int32_t reason;
};

constexpr UINT s_valueNotifyCode = 1;

}  // namespace Controls
