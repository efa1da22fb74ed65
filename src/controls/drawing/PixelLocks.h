#pragma once

#include "controls/drawing/PixelCanvas.h"
#include "platform/ui/Gdip.h"

#include <windows.h>

// A canvas over a 32-bit GDI bitmap: the bits are copied in on construction and written back on
// destruction. The bitmap must have 32 bits per pixel (the caller's duty).
class BitmapPixelLock : public PixelCanvas
{
public:
    explicit BitmapPixelLock(HBITMAP bitmap);
    ~BitmapPixelLock() override;

private:
    HBITMAP _bitmap;
};

// A canvas over the pixels of a GDI+ bitmap locked for writing as 32-bit ARGB; unlocked on
// destruction. When the lock fails the canvas is empty (no pixels), so painters draw nothing.
class GdipPixelLock : public PixelCanvas
{
public:
    explicit GdipPixelLock(ui::gdip::Image& image);

private:
    ui::gdip::LockedBits _lock;
};
