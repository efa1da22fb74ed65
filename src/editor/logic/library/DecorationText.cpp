/*
 * Peels a decoration from both ends, the bracketed marks at the front and the run of plus signs at
 * the back, and joins what it finds with single spaces: "[host][cur]Init++" becomes "[host] [cur]
 * Init ++".
 */
#include "editor/logic/library/DecorationText.h"

#include "patch/model/LibraryNode.h"

namespace Editor {

std::string shownDecoration(std::string_view decoration)
{
    std::string shown;
    auto add = [&shown](std::string_view piece) {
        if (piece.empty())
            return;
        if (!shown.empty())
            shown += ' ';
        shown += piece;
    };
    std::string_view rest = decoration;
    while (!rest.empty() && rest.front() == '[') {
        const std::size_t end = rest.find(']');
        // A mark without its closing bracket takes all the remaining text, so the loop still ends.
        const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
        add(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    const std::size_t lastOfLabel = rest.find_last_not_of('+');
    // With only plus signs left, or nothing, the label is empty and add skips it.
    const std::size_t labelLength = lastOfLabel == std::string_view::npos ? 0 : lastOfLabel + 1;
    add(rest.substr(0, labelLength));
    add(rest.substr(labelLength));
    return shown;
}

std::string shownText(const Patch::LibraryNode& node, int column, bool bWithLabel)
{
    const std::string text = node.getDisplayName(column, bWithLabel);
    return column > 0 ? shownDecoration(text) : text;
}

}  // namespace Editor
