/*
 * Puts the GDI+ flat calls behind owning objects and keeps the first-hand status of what failed.
 * startup has to succeed before objects are made, and they have to be gone before shutdown.
 * Graphics draws on an Image and LockedBits opens its pixels; both hold on to that Image and
 * report failures into its last status, so it must outlive them. Pens and brushes keep no status
 * themselves: an empty one shows up when a Graphics draws with it.
 */
#include "platform/ui/Gdip.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace ui::gdip {

// GDI+ is handed a pointer to base alone and reads on past it, so padding between the two parts
// would make it take the wrong bytes as parameters.
static_assert(offsetof(StartupInputV2, startupParameters) == sizeof(Gdiplus::GdiplusStartupInput),
              "version 2's record continues version 1's");

namespace {

// Zero stands for "not running"; startup, shutdown and isRunning all rest on that.
std::atomic<ULONG_PTR> s_token{0};
StartupCall s_startupCall = nullptr;

}  // namespace

void setStartupCall(StartupCall call)
{
    s_startupCall = call;
}

bool startup()
{
    // Starts are not counted: after two calls of startup, a single shutdown ends GDI+.
    if (s_token.load() != 0)
        return true;
    StartupInputV2 input;
    input.base.GdiplusVersion = 2;
    input.base.DebugEventCallback = nullptr;
    input.base.SuppressBackgroundThread = FALSE;
    input.base.SuppressExternalCodecs = FALSE;
    input.startupParameters = 0;
    ULONG_PTR token = 0;
    const StartupCall call = s_startupCall != nullptr ? s_startupCall : &Gdiplus::GdiplusStartup;
    // The output record may be null because the background thread is not suppressed above;
    // suppressing it would oblige us to pass one and call its hooks.
    if (call(&token, &input.base, nullptr) != Gdiplus::Ok)
        return false;
    // Stored only after success, so a failed start can be tried again.
    s_token.store(token);
    return true;
}

void shutdown()
{
    // Taking and clearing the token in one step means that a second shutdown finds 0 and does
    // nothing.
    const ULONG_PTR token = s_token.exchange(0);
    if (token != 0)
        Gdiplus::GdiplusShutdown(token);
}

bool isRunning()
{
    return s_token.load() != 0;
}

Image Image::create32(int width, int height)
{
    Image image;
    // Stride 0 with null pixels makes GDI+ allocate the memory itself. A size of 0 or less never
    // gets that far and yields an empty image whose last status is InvalidParameter.
    if (width > 0 && height > 0)
        image.keep(
            flat::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &image._p));
    else
        image.keep(Gdiplus::InvalidParameter);
    return image;
}

Image Image::overPixels(int width, int height, int stride, Gdiplus::PixelFormat format, void* pixels)
{
    Image image;
    if (width > 0 && height > 0 && pixels != nullptr)
        image.keep(flat::GdipCreateBitmapFromScan0(width, height, stride, format, static_cast<BYTE*>(pixels),
                                                   &image._p));
    else
        image.keep(Gdiplus::InvalidParameter);
    return image;
}

Image Image::fromStream(IStream* stream)
{
    Image image;
    image.keep(flat::GdipCreateBitmapFromStream(stream, &image._p));
    return image;
}

// Being const, this cannot record a failure: an empty image and a failed query both answer 0 and
// leave the last status alone.
int Image::width() const
{
    UINT w = 0;
    if (_p != nullptr)
        flat::GdipGetImageWidth(_p, &w);
    return static_cast<int>(w);
}

int Image::height() const
{
    UINT h = 0;
    if (_p != nullptr)
        flat::GdipGetImageHeight(_p, &h);
    return static_cast<int>(h);
}

std::uint32_t Image::pixel(int x, int y)
{
    // 0 is also a genuine transparent black pixel, so after a failed read only the last status
    // tells the difference. An empty image records nothing.
    Gdiplus::ARGB argb = 0;
    if (_p != nullptr)
        keep(flat::GdipBitmapGetPixel(_p, x, y, &argb));
    return argb;
}

void Image::reset()
{
    // The last status survives a reset; only the bitmap goes.
    if (_p != nullptr)
        flat::GdipDisposeImage(std::exchange(_p, nullptr));
}

bool Image::savePng(const wchar_t* path)
{
    if (_p == nullptr)
        return false;
    UINT count = 0, bytes = 0;
    if (flat::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    // Sized by the byte count GDI+ gave, not by count records, since the strings the records point
    // to lie in the same block. MimeType is therefore valid only while the buffer lives.
    std::vector<std::uint8_t> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (flat::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;
    // Only the save itself is recorded as a status; when no encoder is found the answer is just
    // false.
    for (UINT i = 0; i < count; ++i)
        if (lstrcmpiW(codecs[i].MimeType, L"image/png") == 0)
            return keep(flat::GdipSaveImageToFile(_p, path, &codecs[i].Clsid, nullptr)) == Gdiplus::Ok;
    return false;
}

LockedBits::LockedBits(Image& image, Gdiplus::ImageLockMode mode) : _image(image)
{
    if (image.get() == nullptr) {
        _status = Gdiplus::InvalidParameter;
        return;
    }
    const Gdiplus::GpRect all{0, 0, image.width(), image.height()};
    // Asking for 32-bit ARGB whatever the image's own format lets row treat a pixel as one 32-bit
    // value; GDI+ converts where the formats differ.
    _status = image.keep(flat::GdipBitmapLockBits(image.get(), &all, mode, PixelFormat32bppARGB, &_data));
    _locked = _status == Gdiplus::Ok;
}

LockedBits::~LockedBits()
{
    // Pixels written through the lock may reach the image only now, so let the lock go before
    // drawing or saving the image.
    if (_locked)
        _image.keep(flat::GdipBitmapUnlockBits(_image.get(), &_data));
}

Pen::Pen(std::uint32_t argb, float width)
{
    // The reason for a failure is not kept; drawing with the empty pen later records
    // InvalidParameter.
    if (flat::GdipCreatePen1(argb, width, Gdiplus::UnitPixel, &_p) != Gdiplus::Ok)
        _p = nullptr;
}

Pen::~Pen()
{
    if (_p != nullptr)
        flat::GdipDeletePen(_p);
}

GpStatus Pen::setColour(std::uint32_t argb)
{
    return _p != nullptr ? flat::GdipSetPenColor(_p, argb) : Gdiplus::InvalidParameter;
}

Brush::~Brush()
{
    if (_p != nullptr)
        flat::GdipDeleteBrush(_p);
}

GpStatus Brush::solid(Brush& out, std::uint32_t argb)
{
    Gdiplus::GpSolidFill* p = nullptr;
    const GpStatus s = flat::GdipCreateSolidFill(argb, &p);
    out._p = s == Gdiplus::Ok ? p : nullptr;
    return s;
}

GpStatus Brush::linear(Brush& out, Gdiplus::GpPointF p0, Gdiplus::GpPointF p1, std::uint32_t c0,
                       std::uint32_t c1, Gdiplus::GpWrapMode wrap)
{
    Gdiplus::GpLineGradient* p = nullptr;
    const GpStatus s = flat::GdipCreateLineBrush(&p0, &p1, c0, c1, wrap, &p);
    out._p = s == Gdiplus::Ok ? p : nullptr;
    // setBlend casts the brush down to a line gradient on the strength of this flag, so it is set
    // only when a gradient was really made.
    out._linear = out._p != nullptr;
    return s;
}

GpStatus Brush::setBlend(const float* factors, const float* positions, int count)
{
    if (!_linear)
        return Gdiplus::InvalidParameter;
    // A factor is the share of the end colour: factors 0, 1, 0 at positions 0, 0.5, 1 run from c0
    // to c1 in the middle and back to c0.
    return flat::GdipSetLineBlend(static_cast<Gdiplus::GpLineGradient*>(_p), factors, positions, count);
}

// The owner is set before the body runs, so a failed context creation reaches the image as well.
// An empty image skips the call and records nothing, so test the object rather than status() after
// construction.
Graphics::Graphics(Image& image) : _pOwnerStatus(&image)
{
    if (image.get() == nullptr || keep(flat::GdipGetImageGraphicsContext(image.get(), &_p)) != Gdiplus::Ok)
        _p = nullptr;
}

Graphics::Graphics(HDC dc)
{
    if (keep(flat::GdipCreateFromHDC(dc, &_p)) != Gdiplus::Ok)
        _p = nullptr;
}

Graphics::~Graphics()
{
    if (_p != nullptr)
        flat::GdipDeleteGraphics(_p);
}

// Recording in the image too keeps the failure readable after this Graphics is gone. Handing s
// back lets callers record and return in one expression.
GpStatus Graphics::keep(GpStatus s)
{
    _status.keep(s);
    if (_pOwnerStatus != nullptr)
        _pOwnerStatus->keep(s);
    return s;
}

// On an empty Graphics the setters and clear answer InvalidParameter without recording it, unlike
// the drawing calls.
GpStatus Graphics::setSmoothing(Gdiplus::SmoothingMode mode)
{
    return _p != nullptr ? keep(flat::GdipSetSmoothingMode(_p, mode)) : Gdiplus::InvalidParameter;
}

GpStatus Graphics::setPixelOffset(Gdiplus::PixelOffsetMode mode)
{
    return _p != nullptr ? keep(flat::GdipSetPixelOffsetMode(_p, mode)) : Gdiplus::InvalidParameter;
}

GpStatus Graphics::setInterpolation(Gdiplus::InterpolationMode mode)
{
    return _p != nullptr ? keep(flat::GdipSetInterpolationMode(_p, mode)) : Gdiplus::InvalidParameter;
}

GpStatus Graphics::drawImage(const Image& image, int x, int y, int w, int h)
{
    // Recorded, so that an image whose creation failed earlier shows up in the status of the
    // drawing that needed it.
    if (_p == nullptr || image.get() == nullptr)
        return keep(Gdiplus::InvalidParameter);
    return keep(flat::GdipDrawImageRectI(_p, image.get(), x, y, w, h));
}

GpStatus Graphics::setCompositingQuality(Gdiplus::CompositingQuality quality)
{
    return _p != nullptr ? keep(flat::GdipSetCompositingQuality(_p, quality)) : Gdiplus::InvalidParameter;
}

GpStatus Graphics::setCompositing(Gdiplus::CompositingMode mode)
{
    return _p != nullptr ? keep(flat::GdipSetCompositingMode(_p, mode)) : Gdiplus::InvalidParameter;
}

GpStatus Graphics::clear(std::uint32_t argb)
{
    return _p != nullptr ? keep(flat::GdipGraphicsClear(_p, argb)) : Gdiplus::InvalidParameter;
}

GpStatus Graphics::fillRect(const Brush& brush, int x, int y, int w, int h)
{
    if (_p == nullptr || brush.get() == nullptr)
        return keep(Gdiplus::InvalidParameter);
    return keep(flat::GdipFillRectangleI(_p, brush.get(), x, y, w, h));
}

GpStatus Graphics::drawLine(const Pen& pen, int x0, int y0, int x1, int y1)
{
    if (_p == nullptr || pen.get() == nullptr)
        return keep(Gdiplus::InvalidParameter);
    return keep(flat::GdipDrawLineI(_p, pen.get(), x0, y0, x1, y1));
}

GpStatus Graphics::drawLine(const Pen& pen, float x0, float y0, float x1, float y1)
{
    if (_p == nullptr || pen.get() == nullptr)
        return keep(Gdiplus::InvalidParameter);
    return keep(flat::GdipDrawLine(_p, pen.get(), x0, y0, x1, y1));
}

// Consecutive points are joined and the figure is not closed: 4 points give 3 segments.
GpStatus Graphics::drawLines(const Pen& pen, const Gdiplus::GpPoint* points, int count)
{
    if (_p == nullptr || pen.get() == nullptr)
        return keep(Gdiplus::InvalidParameter);
    return keep(flat::GdipDrawLinesI(_p, pen.get(), points, count));
}

GpStatus Graphics::setTextRendering(Gdiplus::TextRenderingHint hint)
{
    return _p != nullptr ? keep(flat::GdipSetTextRenderingHint(_p, hint)) : Gdiplus::InvalidParameter;
}

GpStatus Graphics::drawCentredText(const wchar_t* text, const wchar_t* family, float emSize,
                                   const Gdiplus::RectF& layout, std::uint32_t argb)
{
    if (_p == nullptr)
        return keep(Gdiplus::InvalidParameter);
    Gdiplus::GpFontFamily* pFamily = nullptr;
    // This failure is not recorded, because the generic family makes up for it.
    if (flat::GdipCreateFontFamilyFromName(family, nullptr, &pFamily) != Gdiplus::Ok || pFamily == nullptr) {
        Gdiplus::GpFontFamily* pGeneric = nullptr;
        if (keep(flat::GdipGetGenericFontFamilySansSerif(&pGeneric)) != Gdiplus::Ok || pGeneric == nullptr)
            return Gdiplus::GenericError;
        // A clone is ours to delete, so the clean-up below can treat both ways of getting a family
        // alike. If cloning fails, pFamily stays null and creating the font fails in turn.
        keep(flat::GdipCloneFontFamily(pGeneric, &pFamily));
    }
    Gdiplus::GpFont* pFont = nullptr;
    Gdiplus::GpStringFormat* pFormat = nullptr;
    Brush brush;
    GpStatus status =
        keep(flat::GdipCreateFont(pFamily, emSize, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel, &pFont));
    // Each step runs only while the earlier ones succeeded, so the status returned is that of the
    // first failure and control still reaches the clean-up.
    if (status == Gdiplus::Ok)
        status = keep(flat::GdipCreateStringFormat(0, LANG_NEUTRAL, &pFormat));
    // This centres horizontally only; the vertical alignment keeps its default, so text starts at
    // the top of the layout.
    if (status == Gdiplus::Ok)
        status = keep(flat::GdipSetStringFormatAlign(pFormat, Gdiplus::StringAlignmentCenter));
    if (status == Gdiplus::Ok)
        status = keep(Brush::solid(brush, argb));
    // Length -1 means that the text ends at its null character.
    if (status == Gdiplus::Ok)
        status = keep(flat::GdipDrawString(_p, text, -1, pFont, &layout, pFormat, brush.get()));
    // Reached after success and failure alike; a pointer still null belongs to an object that was
    // never made. The brush frees itself.
    if (pFormat != nullptr)
        flat::GdipDeleteStringFormat(pFormat);
    if (pFont != nullptr)
        flat::GdipDeleteFont(pFont);
    if (pFamily != nullptr)
        flat::GdipDeleteFontFamily(pFamily);
    return status;
}

}  // namespace ui::gdip
