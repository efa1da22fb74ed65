#pragma once

#include <cstdint>

namespace Editor {

// OLE's drop effects (DROPEFFECT_*), for the portable drop decisions of the editor's windows.
constexpr std::uint32_t s_dropNone = 0;
constexpr std::uint32_t s_dropCopy = 1;
constexpr std::uint32_t s_dropMove = 2;
constexpr std::uint32_t s_dropLink = 4;
constexpr std::uint32_t s_dropScroll = 0x80000000u;

}  // namespace Editor
