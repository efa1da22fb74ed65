/*
 * Turns preferences text into paths and back; the writer tests its narrow text with the reader, so
 * changing the UTF-8 detection also changes what gets written.
 */
#include "patch/state/PrefsPathText.h"

#include "patch/disk/SystemNarrowPath.h"

namespace Patch {

namespace {

// Whether the text is well-formed UTF-8 with at least one character beyond ASCII: no stray
// continuation bytes, no overlong forms, no surrogates and nothing past U+10FFFF.
bool isUtf8BeyondAscii(std::string_view text)
{
    bool bBeyond = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        // C0 and C1 could only start overlong two-byte forms, so they fail here along with stray
        // continuation bytes 80..BF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails before the loop below could read past
        // it.
        if (i + static_cast<std::size_t>(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            code = (code << 6) | (next & 0x3Fu);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        bBeyond = true;
        i += static_cast<std::size_t>(length);
    }
    return bBeyond;
}

}  // namespace

std::filesystem::path pathFromPrefsText(std::string_view text)
{
    if (isUtf8BeyondAscii(text))
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    return pathFromSystemNarrow(text);
}

std::string prefsTextFromPath(const std::filesystem::path& path)
{
    std::string narrow = systemNarrowFromPath(path);
    // Narrow bytes can happen to form valid UTF-8 and read back as another path; comparing paths
    // catches that as well as lost letters.
    if (pathFromPrefsText(narrow) == path)
        return narrow;
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace Patch
