#pragma once

#include <filesystem>

// The library's three file types, told apart by the extension of the file name alone.
namespace Patch {

// File-type codes, read as bits: bit 0 the file becomes a bank, bit 1 a single patch, bit 2 it is
// in the native format. So 5 a native bank, 6 a native patch file, 3 a System Exclusive file (a
// bank or a single voice, as its content says), 0 a file the library ignores.
enum FileTypeCode : int
{
    NotALibraryFile = 0,
    SysExFile = 3,
    NativeBankFile = 5,
    NativePatchFile = 6,
};

// ".svpb" and ".svp" exactly (a bank or patch extension in capitals is no library file), ".syx" in
// any mix of cases.
int fileTypeCodeOf(const std::filesystem::path& extension);

// The extension of the file name: from its last dot, none for "." and "..", and on Windows without
// an alternate data stream's ":" suffix.
std::filesystem::path fileExtensionOf(const std::filesystem::path& path);

}  // namespace Patch
