/*
 * Maps the built DLL as plain data, so none of its code runs, and looks up a PNG logo, seven
 * cursor groups and the version strings in it. One helper rewrites the build's path into the wide
 * Windows form, which the resource lookups and the version queries then share.
 */
#include "ResourceIds.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring productDllPath()
{
    // Wine maps drive Z: to the Unix root by default, so /build/x.dll becomes Z:\build\x.dll.
    std::string path = std::string("Z:") + SOLVANE_FM_DLL;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // Each byte becomes one wide character, which keeps the path right for ASCII only.
    return std::wstring(path.begin(), path.end());
}

}  // namespace

TEST(ProductResources, TheDllCarriesItsVersionLogoAndCursors)
{
    const std::wstring path = productDllPath();
    const HMODULE dll =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(dll, nullptr);
    EXPECT_NE(FindResourceA(dll, MAKEINTRESOURCEA(IDR_LOGO_PNG), "PNG"), nullptr);
    for (const int cursor : {IDC_CHOICE, IDC_DRAG_ENVELOPE, IDC_DRAG_OPERATOR, IDC_DRAG_ENVELOPE_SCALING,
                             IDC_DRAG_NONE, IDC_DRAG_INSERT, IDC_DRAG_REPLACE})
        EXPECT_NE(FindResourceA(dll, MAKEINTRESOURCEA(cursor), MAKEINTRESOURCEA(12)),
                  nullptr)
            << cursor;  // RT_GROUP_CURSOR
    FreeLibrary(dll);

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, path.c_str(), 0, size, data.data()));
    auto value = [&](const wchar_t* name) {
        // 040904e4 names the US English, code page 1252 string table; strings stored under another
        // pair are not found and come back empty.
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        void* p = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), query.c_str(), &p, &length) || p == nullptr)
            return std::wstring();
        return std::wstring(static_cast<const wchar_t*>(p));
    };
    EXPECT_EQ(value(L"ProductName"), L"Solvane FM");
    EXPECT_EQ(value(L"CompanyName"), L"Brindlecove");
    EXPECT_FALSE(value(L"ProductVersion").empty());
    EXPECT_FALSE(value(L"LegalCopyright").empty());
}
