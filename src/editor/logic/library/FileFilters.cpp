/*
 * Builds the dialogs' filter texts from three extension constants, two of them checked at compile
 * time against those the patch and bank classes declare. The open dialog's filter reuses the
 * single-type filters after its combined entry, so a type has the same name in both.
 */
#include "editor/logic/library/FileFilters.h"

#include "patch/model/Bank.h"
#include "patch/model/Patch.h"

#include <string_view>

namespace Editor {

namespace {

// The sizes are compared first, so the loop can index both views by one counter.
constexpr bool sameAscii(std::wstring_view wide, std::string_view narrow)
{
    if (wide.size() != narrow.size())
        return false;
    for (std::size_t i = 0; i < wide.size(); ++i)
        if (wide[i] != static_cast<wchar_t>(narrow[i]))
            return false;
    return true;
}

constexpr const wchar_t* s_patch = L".svp";
constexpr const wchar_t* s_bank = L".svpb";

// The library decides what a file is by these; the dialogs must offer the same.
static_assert(sameAscii(s_patch, Patch::Patch::s_extension));
static_assert(sameAscii(s_bank, Patch::Bank::s_extension));

}  // namespace

const wchar_t* const patchExtension = s_patch;
const wchar_t* const bankExtension = s_bank;
const wchar_t* const sysExExtension = L".syx";

std::wstring makeFileFilter(const std::wstring& extension)
{
    const wchar_t* name = nullptr;
    if (extension == patchExtension)
        name = L"Solvane FM Patches";
    else if (extension == bankExtension)
        name = L"Solvane FM Patch banks";
    else if (extension == sysExExtension)
        name = L"System Exclusive files";
    if (name == nullptr)
        return {};
    // The extension ".syx" gives "System Exclusive files|*.syx|".
    return std::wstring(name) + L"|*" + extension + L"|";
}

const std::wstring& openDialogFilter()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::wstring s_filter = std::wstring(L"Any|*") + patchExtension + L";*" + bankExtension +
                                         L";*" + sysExExtension + L"|" + makeFileFilter(patchExtension) +
                                         makeFileFilter(bankExtension) + makeFileFilter(sysExExtension) +
                                         L"|";
    return s_filter;
}

}  // namespace Editor
