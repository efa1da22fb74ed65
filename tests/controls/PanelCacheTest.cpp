#include "controls/drawing/PanelCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Controls::PanelCache;
using Controls::PanelCacheSlot;
using Role = PanelCacheSlot<int>::Role;

// Material whose release is seen: the count of live values.
struct Material
{
    std::shared_ptr<int> live = std::make_shared<int>(0);
};

}  // namespace

TEST(PanelCache, PanelsOfOneWindowShareTheEntryOfTheirPrimary)
{
    PanelCache<int> images;
    PanelCache<int> bitmaps(&images);
    images.entry(3 * 5 + 4) = 1;  // keyed by theme and variant, not by instance
    {
        PanelCacheSlot<int> first(bitmaps, Role::primary);
        PanelCacheSlot<int> firstsVariant(bitmaps, Role::secondary);
        EXPECT_EQ(firstsVariant.instance(), first.instance());
        first.entry() = 7;
        EXPECT_EQ(firstsVariant.entry(), 7);
        {
            PanelCacheSlot<int> second(bitmaps, Role::primary);
            PanelCacheSlot<int> secondsVariant(bitmaps, Role::secondary);
            EXPECT_NE(second.instance(), first.instance());
            EXPECT_EQ(secondsVariant.instance(), second.instance());
            second.entry() = 9;
            EXPECT_EQ(bitmaps.size(), 2u);
        }
        // The second window's primary erased its own entry only; its variant erased nothing.
        EXPECT_EQ(bitmaps.size(), 1u);
        ASSERT_NE(first.find(), nullptr);
        EXPECT_EQ(*first.find(), 7);
        EXPECT_FALSE(images.empty());
    }
    // The last entry gone takes the images rendered for the entries with it.
    EXPECT_TRUE(bitmaps.empty());
    EXPECT_TRUE(images.empty());
    // A secondary made before any primary shares nothing it could erase.
    PanelCache<int> fresh;
    PanelCacheSlot<int> orphan(fresh, Role::secondary);
    EXPECT_EQ(orphan.find(), nullptr);
}

TEST(PanelCache, ReleasingEverythingEmptiesEveryLiveCacheOnly)
{
    PanelCache<Material> kept;
    const std::shared_ptr<int> live = kept.entry(0).live;
    {
        PanelCache<Material> gone;  // leaves the registry with its scope
        gone.entry(1);
    }
    EXPECT_EQ(live.use_count(), 2);
    Controls::PanelCacheBase::clearAll();
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(live.use_count(), 1);
}
