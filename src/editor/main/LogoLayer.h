#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"

#include <windows.h>

#include <cstdint>

namespace Editor {

// The editor background's logo layer: the module's logo (loaded once per process from its PNG
// resource and kept in s_logoBitmap), tinted left to right by two theme colours and stretched to
// the logo's place, held with premultiplied alpha for blending onto the background. Built on the
// first erase after a release (resize, theme change); GUI thread only.
class LogoLayer
{
public:
    LogoLayer() = default;
    ~LogoLayer() { release(); }
    LogoLayer(const LogoLayer&) = delete;
    LogoLayer& operator=(const LogoLayer&) = delete;

    // Builds the layer at the size unless it is built. False, with nothing built, when the logo
    // resource is missing or a step fails: the background is then drawn without the logo.
    bool build(SIZE size, const COLORREF tint[2]);
    void release();
    bool isBuilt() const { return _dc.get() != nullptr; }
    SIZE size() const { return _size; }
    // Blends the layer onto dc with its top-left corner at (x, y).
    void blendTo(ui::Dc* dc, int x, int y) const;
    // The layer's premultiplied pixel, for tests; 0 when not built or outside.
    std::uint32_t pixel(int x, int y) const;

private:
    ui::Bitmap _bitmap;
    ui::MemDc _dc;
    HGDIOBJ _previous = nullptr;
    std::uint32_t* _pPixels = nullptr;
    SIZE _size{};
};

// The logo as loaded from its resource (straight alpha), loaded on first use; an empty bitmap
// when the resource is missing.
const ui::Bitmap& logoSource();

}  // namespace Editor
