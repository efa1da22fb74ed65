/*
 * Pairs a bitmap with a memory context: the bitmap is made first, then selectBitmap makes the
 * context and selects it, releasing the bitmap when no context can be had.
 */
#include "platform/ui/BitmapDc.h"

namespace ui {

bool BitmapDc::createCompatibleBitmap(HDC compatibleWith, int width, int height)
{
    reset();
    return _bitmap.createCompatible(compatibleWith, width, height) && selectBitmap(compatibleWith);
}

bool BitmapDc::create32(HDC compatibleWith, int width, int height, void** bits)
{
    reset();
    void* pixels = nullptr;
    const bool made =
        _bitmap.create32(width, height, &pixels) && pixels != nullptr && selectBitmap(compatibleWith);
    if (bits != nullptr)
        *bits = made ? pixels : nullptr;
    return made;
}

bool BitmapDc::selectBitmap(HDC compatibleWith)
{
    if (!createCompatible(compatibleWith)) {
        reset();
        return false;
    }
    _oldBitmap = SelectObject(get(), _bitmap.get());
    return true;
}

void BitmapDc::reset()
{
    // GDI does not delete a bitmap while a context holds it, so the context's first bitmap goes
    // back before either is deleted.
    if (get() != nullptr && _oldBitmap != nullptr)
        SelectObject(get(), _oldBitmap);
    _oldBitmap = nullptr;
    deleteDc();
    _bitmap.reset();
}

}  // namespace ui
