/*
 * Classifies a file by its name: fileExtensionOf cuts the extension out of a path, and
 * fileTypeCodeOf compares it with three constant extensions to pick a code. The file itself is not
 * opened.
 */
#include "patch/FileOpening.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace Patch {

namespace {

// Folds the letters of text but not those of lower, which must therefore be passed in lower case.
// The sizes are compared first because this std::equal has no end for its second range.
bool equalsAsciiNoCase(const fs::path::string_type& text, const fs::path::string_type& lower)
{
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](auto a, auto b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<decltype(a)>(a - 'A' + 'a') : a) == b;
           });
}

const fs::path& bankExtension()
{
    static const fs::path s_extension(".svpb");
    return s_extension;
}

const fs::path& patchExtension()
{
    static const fs::path s_extension(".svp");
    return s_extension;
}

const fs::path& sysExExtension()
{
    static const fs::path s_extension(".syx");
    return s_extension;
}

}  // namespace

int fileTypeCodeOf(const fs::path& extension)
{
    const fs::path::string_type& text = extension.native();
    if (text == bankExtension().native())
        return NativeBankFile;
    if (text == patchExtension().native())
        return NativePatchFile;
    if (equalsAsciiNoCase(text, sysExExtension().native()))
        return SysExFile;
    return NotALibraryFile;
}

fs::path fileExtensionOf(const fs::path& path)
{
#ifdef _WIN32
    // "name.syx:stream" names a stream of name.syx; its extension is the file's own.
    fs::path::string_type name = path.filename().native();
    // "a.syx:b.svp" is cut to "a.syx" here and gives ".syx".
    const auto colon = name.find(L':');
    if (colon != fs::path::string_type::npos)
        name.resize(colon);
    return fs::path(name).extension();
#else
    return path.filename().extension();
#endif
}

}  // namespace Patch
