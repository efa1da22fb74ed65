#pragma once

#include <windows.h>

#include <utility>

// Owning handles of GDI objects. A failed creation leaves an empty object: drawing with it does
// less, never crashes, and nothing leaks.
namespace ui {

template <typename Handle> class GdiObject
{
public:
    GdiObject() = default;
    explicit GdiObject(Handle h) : _h(h) {}
    ~GdiObject() { reset(); }
    GdiObject(GdiObject&& other) noexcept : _h(std::exchange(other._h, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other._h, nullptr));
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    Handle get() const { return _h; }
    operator Handle() const { return _h; }
    explicit operator bool() const { return _h != nullptr; }
    void reset(Handle h = nullptr)
    {
        if (_h != nullptr)
            DeleteObject(_h);
        _h = h;
    }
    void attach(Handle h) { reset(h); }
    Handle detach() { return std::exchange(_h, nullptr); }

protected:
    Handle _h = nullptr;
};

class Bitmap : public GdiObject<HBITMAP>
{
public:
    using GdiObject::GdiObject;
    bool createCompatible(HDC dc, int width, int height)
    {
        reset(CreateCompatibleBitmap(dc, width, height));
        return _h != nullptr;
    }
    // A top-down 32-bit DIB section; bits, when given, receives its pixels.
    bool create32(int width, int height, void** bits = nullptr);
    SIZE size() const;
    BITMAP info() const
    {
        BITMAP bm{};
        if (_h != nullptr)
            GetObjectA(_h, sizeof bm, &bm);
        return bm;
    }
};

class Font : public GdiObject<HFONT>
{
public:
    using GdiObject::GdiObject;
    // A font whose em is `pixels` high (lfHeight -pixels), every other field 0 but the face and
    // DEFAULT_CHARSET.
    bool createPixels(int pixels, const char* face);
};

class Rgn : public GdiObject<HRGN>
{
public:
    using GdiObject::GdiObject;
    bool createRect(const RECT& r)
    {
        reset(CreateRectRgnIndirect(&r));
        return _h != nullptr;
    }
    int combine(HRGN a, HRGN b, int mode) { return CombineRgn(_h, a, b, mode); }
};

using Pen = GdiObject<HPEN>;
using Brush = GdiObject<HBRUSH>;

}  // namespace ui
