/*
 * Walks two paths in step to the first differing element, then judges by which of them has run
 * out. The comparison is purely textual, so ".." and links are not resolved.
 */
#include "patch/disk/PathRelation.h"

#include <cwctype>

namespace Patch {

namespace {

template <typename Char> Char lowerAscii(Char c)
{
    // Letters outside A to Z stay as they are, so the length never changes and sameElement can
    // compare sizes first.
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

bool sameElement(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const auto& x = a.native();
    const auto& y = b.native();
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (lowerAscii(x[i]) != lowerAscii(y[i]))
            return false;
    return true;
}

}  // namespace

int pathRelation(const std::filesystem::path& a, const std::filesystem::path& b)
{
    if (a.empty() || b.empty())
        return PathsUnrelated;
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
        // A trailing separator gives an empty last element, which names no further folder.
        if (!sameElement(*i, *j))
            break;
    }
    auto skipEmpty = [](auto it, auto end) {
        while (it != end && it->empty())
            ++it;
        return it;
    };
    // "/a/b/" against "/a/b/c" stops at "" and "c"; skipping the empty element ends only the first
    // path, giving FirstContainsSecond.
    const bool bEndA = skipEmpty(i, a.end()) == a.end();
    const bool bEndB = skipEmpty(j, b.end()) == b.end();
    if (bEndA && bEndB)
        return PathsSame;
    if (bEndA)
        return FirstContainsSecond;
    if (bEndB)
        return SecondContainsFirst;
    return PathsUnrelated;
}

}  // namespace Patch
