#pragma once

#include "common/Fnv1a.h"

#include <cstdint>
#include <string>
#include <string_view>

// The naming rules of window classes, free of Windows so that they are tested natively.
namespace ui {

// 64-bit FNV-1a over the bytes of s: a class's key in the registry's table.
constexpr std::uint64_t fnv1a64(std::string_view s)
{
    return Fnv1a::of(s);
}

// The name under which a class is registered when one of the requested name already exists with
// another style: a leading '#' becomes 'D' and the style's decimal digits follow, so "#32770"
// with style 0 becomes "D327700".
inline std::string derivedClassName(std::string_view name, unsigned style)
{
    std::string derived(name);
    if (!derived.empty() && derived[0] == '#')
        derived[0] = 'D';
    return derived + std::to_string(style);
}

// The table key of a class registered without a name: one class per (style, cursor). Cursor
// handles are 32-bit values, so the style goes above them: folding it into the handle's own bits
// would give two styles one key (and one class) whenever the handle has those bits set.
constexpr std::uint64_t anonymousClassKey(std::uintptr_t cursor, unsigned style)
{
    return (static_cast<std::uint64_t>(style) << 32) ^ static_cast<std::uint64_t>(cursor);
}

}  // namespace ui
