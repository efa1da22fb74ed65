#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"

// A memory context that owns the bitmap selected into it, as the panels keep their rendered
// background: the bitmap is selected out again before the context and the bitmap are deleted, and
// a creation that fails leaves neither.
namespace ui {

class BitmapDc : public MemDc
{
public:
    BitmapDc() = default;
    ~BitmapDc() override { reset(); }
    BitmapDc(const BitmapDc&) = delete;
    BitmapDc& operator=(const BitmapDc&) = delete;

    // A bitmap in the format of the context given.
    bool createCompatibleBitmap(HDC compatibleWith, int width, int height);
    // A top-down 32-bit DIB section; bits, when given, receives its pixels.
    bool create32(HDC compatibleWith, int width, int height, void** bits = nullptr);
    void reset();
    HBITMAP bitmap() const { return _bitmap.get(); }

private:
    bool selectBitmap(HDC compatibleWith);

    Bitmap _bitmap;
    HGDIOBJ _oldBitmap = nullptr;
};

}  // namespace ui
