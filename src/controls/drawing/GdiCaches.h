#pragma once

#include "platform/ui/ClassNames.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/ScratchSurface.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// The process-wide caches of costly GDI objects: built empty when the module loads, filled on
// first use on a GUI thread, shared by every plug-in instance of the process, and destroyed (with
// the objects they own) when the module unloads, in the reverse order of their construction.
// Values live in the maps' nodes and never move, so callers keep references to them. GUI threads
// only; not locked.

// Fonts by face index (0 "Arial", 1 "Calibri", 2 "Arial Bold", 3 "Microsoft Sans Serif") and size
// in tenths of a point.
struct FontKey
{
    std::uint8_t style;
    int size;
    bool operator==(const FontKey&) const = default;
};

struct FontKeyHash
{
    std::size_t operator()(const FontKey& k) const
    {
        return static_cast<std::size_t>(k.style & 3u) |
               (static_cast<std::size_t>(static_cast<unsigned>(k.size)) << 2);
    }
};

// 64-bit keys hashed over their eight bytes with FNV-1a.
struct Fnv1aKeyHash
{
    std::size_t operator()(std::uint64_t key) const
    {
        char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>(key >> (8 * i));
        return static_cast<std::size_t>(ui::fnv1a64(std::string_view(bytes, 8)));
    }
};

// A rendered frame: a memory context with its 32-bit bitmap selected in. The context goes first,
// so the bitmap is no longer selected when it is deleted.
struct ShapeBitmap
{
    ui::Bitmap bitmap;
    ui::MemDc dc;
};

extern std::unordered_map<FontKey, ui::Font, FontKeyHash> s_fontCache;
// Class key -> the name of the class actually registered.
extern std::unordered_map<std::uint64_t, std::string> s_windowClassCache;
extern std::unordered_map<std::uint64_t, ShapeBitmap, Fnv1aKeyHash> s_shapeBitmapCache;
// Width and height of the arrow area (16 bits each) -> the selectors' arrow mask.
extern std::unordered_map<std::uint32_t, ui::Bitmap> s_arrowMaskCache;
// The editor's logo, loaded on first paint.
extern ui::Bitmap s_logoBitmap;
// Where icons are tinted and sliders' glows blurred before they are blended.
extern ui::ScratchSurface s_tintScratch;
extern ui::ScratchSurface s_glowScratch;

// Held by every editor object for its life. When the last one of the process goes, the drawing
// material every editor may rebuild (frames, panel caches) is released and GDI+ shut down, so an
// editor of a later plug-in instance starts afresh; fonts, window classes and the logo stay until
// the module unloads. Editor objects are made and deleted on the host's GUI thread.
class GdiCacheLease
{
public:
    GdiCacheLease();
    ~GdiCacheLease();
    GdiCacheLease(const GdiCacheLease&) = delete;
    GdiCacheLease& operator=(const GdiCacheLease&) = delete;

    static int holders();
};
