/*
 * Defines the process's shared drawing caches and counts the live leases, so that the end of the
 * last one triggers releaseGdiCaches.
 */
#include "controls/drawing/GdiCaches.h"

#include "controls/drawing/DrawingHelpers.h"

#include <atomic>

std::unordered_map<FontKey, ui::Font, FontKeyHash> s_fontCache(8);
std::unordered_map<std::uint64_t, std::string> s_windowClassCache(8);
std::unordered_map<std::uint64_t, ShapeBitmap, Fnv1aKeyHash> s_shapeBitmapCache(8);
std::unordered_map<std::uint32_t, ui::Bitmap> s_arrowMaskCache(8);
ui::Bitmap s_logoBitmap;
ui::ScratchSurface s_tintScratch;
ui::ScratchSurface s_glowScratch;

namespace {

std::atomic<int> s_leaseHolders{0};

}  // namespace

GdiCacheLease::GdiCacheLease()
{
    s_leaseHolders.fetch_add(1);
}

GdiCacheLease::~GdiCacheLease()
{
    // fetch_sub returns the count before subtracting: of two holders, the first to go sees 2 and
    // releases nothing, the second sees 1.
    if (s_leaseHolders.fetch_sub(1) == 1)
        releaseGdiCaches();
}

int GdiCacheLease::holders()
{
    return s_leaseHolders.load();
}
