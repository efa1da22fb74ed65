#pragma once

#include <string>

// The file types of the editor's open and save dialogs, as "Name|patterns|" filter texts (see
// ui::parseFileFilters).
namespace Editor {

extern const wchar_t* const patchExtension;  // ".svp"
extern const wchar_t* const bankExtension;   // ".svpb"
extern const wchar_t* const sysExExtension;  // ".syx"

// The filter of one of the three extensions, compared exactly (".SVP" is none of them); empty for
// any other.
std::wstring makeFileFilter(const std::wstring& extension);

// The open dialog's filter: every type together first, then each type alone, ended by "|".
const std::wstring& openDialogFilter();

}  // namespace Editor
