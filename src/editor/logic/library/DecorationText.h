#pragma once

#include <string>
#include <string_view>

namespace Patch {
class LibraryNode;
}

namespace Editor {

// A library node's decoration as the lists' detail column shows it: the marks ("[host]",
// "[cur]"), the label ("Init", "6-op") and the part marks ("++") each a space apart. The
// decoration itself runs them together ("[cur]Init"), which reads as one word.
std::string shownDecoration(std::string_view decoration);

// What a list shows of a node in a column: its name (column 0 and below) as it is, its
// decoration (a positive column) as shownDecoration gives it.
std::string shownText(const Patch::LibraryNode& node, int column, bool bWithLabel);

}  // namespace Editor
