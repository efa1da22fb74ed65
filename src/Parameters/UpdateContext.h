#pragma once

#include <cstdint>

// What a bound editor control is told when its parameter changed: the kind of update and whether
// it must repaint. Two bytes, passed by value.
struct UpdateContext {
    enum class Type : std::uint8_t {
        Init = 0,                    // first update after the control's window was created
        Reread = 1,                  // re-read the state even when it looks unchanged
        BulkNoRepaint = 2,           // part-wide randomise or revert; the editor refreshes itself
        Refresh = 3,                 // full refresh: range, steps and value are re-read
        ValueChange = 4,             // ordinary value or lock change
        ControllingParamChange = 5,  // the controlling parameter of a controlled parameter changed
    };

    Type type = Type::ValueChange;
    bool bInval = true;

    // A control's window receives the update as one message parameter: (bInval << 16) | type. The
    // receiving handler repaints for value and controlling changes only.
    static constexpr std::uintptr_t toMessageParam(UpdateContext uc)
    {
        return (static_cast<std::uintptr_t>(uc.bInval ? 1 : 0) << 16) | static_cast<std::uint8_t>(uc.type);
    }
    static constexpr UpdateContext fromMessageParam(std::uintptr_t wParam)
    {
        const auto type = static_cast<Type>(wParam & 0xFFu);
        return {type, type == Type::ValueChange || type == Type::ControllingParamChange};
    }
};

static_assert(sizeof(UpdateContext) == 2);
