/*
 * Defines the drawing caches shared across the process, each map asking for at least eight buckets
 * up front.
 */
#include "controls/GdiCaches.h"

std::unordered_map<FontKey, ui::Font, FontKeyHash> s_fontCache(8);
std::unordered_map<std::uint64_t, std::string> s_windowClassCache(8);
std::unordered_map<std::uint64_t, ShapeBitmap, Fnv1aKeyHash> s_shapeBitmapCache(8);
std::unordered_map<std::uint32_t, ui::Bitmap> s_arrowMaskCache(8);
ui::Bitmap s_logoBitmap;
