/*
 * Keeps a process-wide set of the GDI handles that watched modules hold. watch() walks a loaded
 * module's import table and points its gdi32 slots at the counted_ functions. Those call the real
 * function through an s_ pointer, then add the handle with made() or drop it with gone().
 * liveObjects() reports the size of the set, so the figure covers all watched modules together.
 * One mutex guards the set, since a module may call GDI from several threads.
 */
#include "vsthost/win/GdiObjectCounter.h"

#include <cstring>
#include <mutex>
#include <set>

namespace VstHost {

namespace {

std::mutex s_mutex;  // guards s_live
// Handles are kept instead of a bare tally, so deleting an object that was never noted leaves the
// count alone.
std::set<void*> s_live;

void made(void* h)
{
    // A creation call that fails returns null, and nothing was made.
    if (h == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_mutex);
    s_live.insert(h);
}

void gone(void* h)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_live.erase(h);
}

// Each watched creation call: the real function, then the handle noted.
#define COUNTED_CREATE(name, params, args)                                                                   \
    decltype(&::name) s_##name = &::name;                                                                    \
    auto WINAPI counted_##name params                                                                        \
    {                                                                                                        \
        auto handle = s_##name args;                                                                         \
        made(handle);                                                                                        \
        return handle;                                                                                       \
    }

COUNTED_CREATE(CreateSolidBrush, (COLORREF c), (c))
COUNTED_CREATE(CreateBrushIndirect, (const LOGBRUSH* p), (p))
COUNTED_CREATE(CreateHatchBrush, (int i, COLORREF c), (i, c))
COUNTED_CREATE(CreatePatternBrush, (HBITMAP b), (b))
COUNTED_CREATE(CreatePen, (int s, int w, COLORREF c), (s, w, c))
COUNTED_CREATE(CreatePenIndirect, (const LOGPEN* p), (p))
COUNTED_CREATE(CreateFontA,
               (int a, int b, int c, int d, int e, DWORD f, DWORD g, DWORD h, DWORD i, DWORD j, DWORD k,
                DWORD l, DWORD m, LPCSTR n),
               (a, b, c, d, e, f, g, h, i, j, k, l, m, n))
COUNTED_CREATE(CreateFontW,
               (int a, int b, int c, int d, int e, DWORD f, DWORD g, DWORD h, DWORD i, DWORD j, DWORD k,
                DWORD l, DWORD m, LPCWSTR n),
               (a, b, c, d, e, f, g, h, i, j, k, l, m, n))
COUNTED_CREATE(CreateFontIndirectA, (const LOGFONTA* p), (p))
COUNTED_CREATE(CreateFontIndirectW, (const LOGFONTW* p), (p))
COUNTED_CREATE(CreateCompatibleDC, (HDC dc), (dc))
COUNTED_CREATE(CreateCompatibleBitmap, (HDC dc, int w, int h), (dc, w, h))
COUNTED_CREATE(CreateBitmap, (int w, int h, UINT p, UINT b, const void* bits), (w, h, p, b, bits))
COUNTED_CREATE(CreateDIBSection, (HDC dc, const BITMAPINFO* i, UINT u, void** b, HANDLE s, DWORD o),
               (dc, i, u, b, s, o))
COUNTED_CREATE(CreateDIBitmap,
               (HDC dc, const BITMAPINFOHEADER* h, DWORD f, const void* b, const BITMAPINFO* i, UINT u),
               (dc, h, f, b, i, u))
COUNTED_CREATE(CreateRectRgn, (int a, int b, int c, int d), (a, b, c, d))
COUNTED_CREATE(CreateRectRgnIndirect, (const RECT* r), (r))
COUNTED_CREATE(CreateRoundRectRgn, (int a, int b, int c, int d, int e, int f), (a, b, c, d, e, f))
COUNTED_CREATE(CreateEllipticRgn, (int a, int b, int c, int d), (a, b, c, d))
#undef COUNTED_CREATE

// Each watched deletion call: the real function, then the handle forgotten when it went.
#define COUNTED_DELETE(name, type)                                                                           \
    decltype(&::name) s_##name = &::name;                                                                    \
    BOOL WINAPI counted_##name(type h)                                                                       \
    {                                                                                                        \
        const BOOL bOk = s_##name(h);                                                                        \
        if (bOk)                                                                                             \
            gone(h);                                                                                         \
        return bOk;                                                                                          \
    }

COUNTED_DELETE(DeleteObject, HGDIOBJ)
COUNTED_DELETE(DeleteDC, HDC)
#undef COUNTED_DELETE

struct Replacement
{
    const char* name;
    // Held as void* so that functions of different signatures fit one table; an import slot stores
    // only an address.
    void* pCounted;
};
#define ENTRY(name)                                                                                          \
    {                                                                                                        \
#name, reinterpret_cast < void*>(&counted_##name)                                                    \
    }
// A function is replaced only if it is listed here as well as wrapped above. Objects from a
// creation call that is not listed go uncounted, and their deletion changes nothing.
const Replacement s_replacements[] = {
    ENTRY(CreateSolidBrush),
    ENTRY(CreateBrushIndirect),
    ENTRY(CreateHatchBrush),
    ENTRY(CreatePatternBrush),
    ENTRY(CreatePen),
    ENTRY(CreatePenIndirect),
    ENTRY(CreateFontA),
    ENTRY(CreateFontW),
    ENTRY(CreateFontIndirectA),
    ENTRY(CreateFontIndirectW),
    ENTRY(CreateCompatibleDC),
    ENTRY(CreateCompatibleBitmap),
    ENTRY(CreateBitmap),
    ENTRY(CreateDIBSection),
    ENTRY(CreateDIBitmap),
    ENTRY(CreateRectRgn),
    ENTRY(CreateRectRgnIndirect),
    ENTRY(CreateRoundRectRgn),
    ENTRY(CreateEllipticRgn),
    ENTRY(DeleteObject),
    ENTRY(DeleteDC),
};
#undef ENTRY

// Turns an offset from the module's load address into a pointer; an HMODULE is that address. The
// BYTE* cast makes the sum count bytes: base 0x10000000 and rva 0x2040 give 0x10002040.
template <typename T> T* at(HMODULE hModule, DWORD rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(hModule) + rva);
}

}  // namespace

bool GdiObjectCounter::watch(HMODULE hModule)
{
    // Patching again writes the same counting functions: watching twice does no harm.
    if (hModule == nullptr)
        return false;
    const auto* pDos = at<IMAGE_DOS_HEADER>(hModule, 0);
    if (pDos->e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    const auto* pNt = at<IMAGE_NT_HEADERS>(hModule, static_cast<DWORD>(pDos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& dir = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return false;
    // Set only when a slot has really been changed, so a module that imports gdi32 but none of the
    // listed functions also gives false.
    bool bAny = false;
    // The descriptors form an array that ends with a zeroed entry, hence the test on Name.
    for (auto* pImport = at<IMAGE_IMPORT_DESCRIPTOR>(hModule, dir.VirtualAddress); pImport->Name != 0;
         ++pImport) {
        // DLL names are compared without regard to case, as linkers write them either way.
        // OriginalFirstThunk still leads to the function names after loading, while the loader has
        // overwritten FirstThunk with addresses; without the former there is nothing to match.
        if (_stricmp(at<char>(hModule, pImport->Name), "gdi32.dll") != 0 || pImport->OriginalFirstThunk == 0)
            continue;
        auto* pNames = at<IMAGE_THUNK_DATA>(hModule, pImport->OriginalFirstThunk);
        auto* pSlots = at<IMAGE_THUNK_DATA>(hModule, pImport->FirstThunk);
        // The two arrays run in parallel: entry 3 of pNames names the function whose address is in
        // entry 3 of pSlots, so both pointers must advance together.
        for (; pNames->u1.AddressOfData != 0; ++pNames, ++pSlots) {
            // An import by ordinal carries no name to compare, so it keeps its original target.
            if (IMAGE_SNAP_BY_ORDINAL(pNames->u1.Ordinal))
                continue;
            const char* pName =
                at<IMAGE_IMPORT_BY_NAME>(hModule, static_cast<DWORD>(pNames->u1.AddressOfData))->Name;
            for (const Replacement& r : s_replacements) {
                if (std::strcmp(pName, r.name) != 0)
                    continue;
                DWORD oldProtect = 0;
                // The loader may leave the import table read-only, so the slot is made writable
                // for the one store and then given its former protection back.
                if (VirtualProtect(&pSlots->u1.Function, sizeof pSlots->u1.Function, PAGE_READWRITE,
                                   &oldProtect)) {
                    pSlots->u1.Function = reinterpret_cast<ULONG_PTR>(r.pCounted);
                    VirtualProtect(&pSlots->u1.Function, sizeof pSlots->u1.Function, oldProtect, &oldProtect);
                    bAny = true;
                }
            }
        }
    }
    return bAny;
}

std::int64_t GdiObjectCounter::liveObjects()
{
    // The lock is needed for reading too, as another thread may be changing the set. Two brushes
    // and a pen made, then one brush deleted, gives 2.
    std::lock_guard<std::mutex> lock(s_mutex);
    return static_cast<std::int64_t>(s_live.size());
}

}  // namespace VstHost
