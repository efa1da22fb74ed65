#pragma once

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <cstdint>
#include <utility>

// A thin owning layer over the GDI+ flat interface. Every call answers its status and records a
// failure as the object's last status, and drawing goes on: a failed call draws less, it never
// throws or leaks. Objects made while GDI+ is not running are empty and draw nothing.
namespace ui::gdip {

namespace flat = Gdiplus::DllExports;
using Gdiplus::GpStatus;

// The startup record of GDI+ version 2: version 1's followed by the startup parameters (the
// headers at hand declare version 1's only). GDI+ reads the record of the version it is given.
struct StartupInputV2
{
    Gdiplus::GdiplusStartupInput base;
    INT startupParameters = 0;
};

// Starts GDI+ (version 2) unless it runs; shutdown ends it. The token is process-wide.
bool startup();
// The call that starts GDI+, for tests to look at the record; null restores GdiplusStartup.
using StartupCall = GpStatus(WINGDIPAPI*)(ULONG_PTR*, const Gdiplus::GdiplusStartupInput*,
                                          Gdiplus::GdiplusStartupOutput*);
void setStartupCall(StartupCall call);
void shutdown();
bool isRunning();

// A failed status becomes the last status; Ok leaves it as it was.
class StatusKeeper
{
public:
    GpStatus lastStatus() const { return _last; }
    GpStatus keep(GpStatus s)
    {
        if (s != Gdiplus::Ok)
            _last = s;
        return s;
    }

private:
    GpStatus _last = Gdiplus::Ok;
};

class Image : public StatusKeeper
{
public:
    Image() = default;
    ~Image() { reset(); }
    Image(Image&& other) noexcept : StatusKeeper(other), _p(std::exchange(other._p, nullptr)) {}
    Image& operator=(Image&& other) noexcept
    {
        if (this != &other) {
            reset();
            static_cast<StatusKeeper&>(*this) = other;
            _p = std::exchange(other._p, nullptr);
        }
        return *this;
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A 32-bit ARGB bitmap of the size, zeroed.
    static Image create32(int width, int height);
    // An image over pixels the caller owns and keeps alive (rows `stride` bytes apart), in the
    // format given (e.g. PixelFormat32bppARGB for straight alpha, ...PARGB for premultiplied).
    static Image overPixels(int width, int height, int stride, Gdiplus::PixelFormat format, void* pixels);
    static Image fromStream(IStream* stream);

    Gdiplus::GpBitmap* get() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }
    int width() const;
    int height() const;
    std::uint32_t pixel(int x, int y);
    void reset();
    // Writes the image as a PNG file.
    bool savePng(const wchar_t* path);

private:
    Gdiplus::GpBitmap* _p = nullptr;
};

// The pixels of a bitmap locked as 32-bit ARGB for reading and writing, unlocked on destruction
// (a failed unlock is kept as the image's last status).
class LockedBits
{
public:
    LockedBits(Image& image, Gdiplus::ImageLockMode mode = Gdiplus::ImageLockModeRead);
    ~LockedBits();
    LockedBits(const LockedBits&) = delete;
    LockedBits& operator=(const LockedBits&) = delete;
    bool locked() const { return _locked; }
    GpStatus status() const { return _status; }
    const Gdiplus::BitmapData& data() const { return _data; }
    std::uint32_t* row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(_data.Scan0) + y * _data.Stride);
    }

private:
    Image& _image;
    Gdiplus::BitmapData _data{};
    GpStatus _status;
    bool _locked = false;
};

class Pen
{
public:
    Pen(std::uint32_t argb, float width);
    ~Pen();
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;
    Gdiplus::GpPen* get() const { return _p; }
    GpStatus setColour(std::uint32_t argb);

private:
    Gdiplus::GpPen* _p = nullptr;
};

class Brush
{
public:
    Brush() = default;
    ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    static GpStatus solid(Brush& out, std::uint32_t argb);
    // A linear gradient from p0 in c0 to p1 in c1 with the wrap mode.
    static GpStatus linear(Brush& out, Gdiplus::GpPointF p0, Gdiplus::GpPointF p1, std::uint32_t c0,
                           std::uint32_t c1, Gdiplus::GpWrapMode wrap);
    // The blend of a linear brush: factors at positions.
    GpStatus setBlend(const float* factors, const float* positions, int count);
    Gdiplus::GpBrush* get() const { return _p; }

private:
    Gdiplus::GpBrush* _p = nullptr;
    bool _linear = false;
};

// Graphics over an image or a device context; the image's last status takes every failure.
class Graphics
{
public:
    Graphics(Image& image);
    explicit Graphics(HDC dc);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    explicit operator bool() const { return _p != nullptr; }
    GpStatus status() const { return _status.lastStatus(); }

    GpStatus setSmoothing(Gdiplus::SmoothingMode mode);
    GpStatus setPixelOffset(Gdiplus::PixelOffsetMode mode);
    GpStatus setCompositing(Gdiplus::CompositingMode mode);
    GpStatus setCompositingQuality(Gdiplus::CompositingQuality quality);
    GpStatus clear(std::uint32_t argb);
    GpStatus fillRect(const Brush& brush, int x, int y, int w, int h);
    GpStatus drawLine(const Pen& pen, int x0, int y0, int x1, int y1);
    GpStatus drawLine(const Pen& pen, float x0, float y0, float x1, float y1);
    GpStatus drawLines(const Pen& pen, const Gdiplus::GpPoint* points, int count);
    GpStatus setTextRendering(Gdiplus::TextRenderingHint hint);
    // Text in a solid colour, centred across the layout rectangle, in a regular font of the family
    // (the generic sans-serif one when the family cannot be made) at emSize pixels.
    GpStatus drawCentredText(const wchar_t* text, const wchar_t* family, float emSize,
                             const Gdiplus::RectF& layout, std::uint32_t argb);
    GpStatus setInterpolation(Gdiplus::InterpolationMode mode);
    // The whole image stretched to the rectangle.
    GpStatus drawImage(const Image& image, int x, int y, int w, int h);

private:
    GpStatus keep(GpStatus s);

    Gdiplus::GpGraphics* _p = nullptr;
    StatusKeeper _status;
    StatusKeeper* _pOwnerStatus = nullptr;
};

}  // namespace ui::gdip
