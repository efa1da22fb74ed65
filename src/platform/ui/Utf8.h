#pragma once

#include <string>
#include <string_view>

// Texts of the system's wide interfaces to and from UTF-8, the encoding of our own texts, so that
// no text goes through the host's ANSI code page.
namespace ui {

std::wstring widen(std::string_view utf8);
std::string narrowToUtf8(std::wstring_view text);

}  // namespace ui
