/*
 * Connects the canvas to Windows bitmaps for the lifetime of a lock object: the GDI variant edits
 * a private copy, the GDI+ variant the locked memory itself.
 */
#include "controls/drawing/PixelLocks.h"

BitmapPixelLock::BitmapPixelLock(HBITMAP bitmap) : _bitmap(bitmap)
{
    BITMAP info{};
    // On failure pixels stays null, and the destructor then writes nothing back.
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return;
    width = info.bmWidth;
    height = info.bmHeight;
    storage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    pixels = storage.data();
    GetBitmapBits(bitmap, static_cast<LONG>(storage.size() * 4), pixels);
}

BitmapPixelLock::~BitmapPixelLock()
{
    // The handle must still be valid here.
    if (pixels != nullptr)
        SetBitmapBits(_bitmap, static_cast<DWORD>(storage.size() * 4), pixels);
}

GdipPixelLock::GdipPixelLock(ui::gdip::Image& image)
    : _lock(image,
            static_cast<Gdiplus::ImageLockMode>(Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite))
{
    if (_lock.locked())
        layOver(_lock.row(0), static_cast<int>(_lock.data().Width), static_cast<int>(_lock.data().Height));
}
