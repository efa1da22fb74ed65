// The patch manager's layout at the sizes and scales it is opened at: nothing overlaps, everything
// stays inside the client, the lists start below their headings, and the buttons sit centred below
// the parts lists.
#include "editor/manager/logic/ManagerLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "PixelRectChecks.h"

using Editor::PixelRect;

namespace {

bool inside(const PixelRect& r, int width, int height)
{
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right &&
           r.top < r.bottom;
}

struct Named
{
    std::string name;
    PixelRect rect;
};

void expectApartAndInside(const std::vector<Named>& rects, int width, int height)
{
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(inside(rects[i].rect, width, height)) << rects[i].name;
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(overlap(rects[i].rect, rects[j].rect)) << rects[i].name << " / " << rects[j].name;
    }
}

}  // namespace

TEST(ManagerLayout, FieldsAndHeadingsKeepApartInsideTheClient)
{
    // The window's usual client (650 x 650 design units) and a narrow and a tall one.
    for (const auto& [w, h] : {std::pair{650, 650}, std::pair{420, 500}, std::pair{900, 1000}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Editor::ManagerFieldLayout f = Editor::managerFieldLayout(w, h);
        expectApartAndInside({{"init patch label", f.initPatchLabel},
                              {"init patch edit", f.initPatchEdit},
                              {"init patch browse", f.initPatchBrowse},
                              {"init parts label", f.initPartsLabel},
                              {"init parts slider", f.initPartsSlider},
                              {"patch dir label", f.patchDirLabel},
                              {"patch dir edit", f.patchDirEdit},
                              {"patch dir browse", f.patchDirBrowse},
                              {"scan", f.scanButton},
                              {"open", f.openButton},
                              {"path line", f.pathLine},
                              {"message line", f.messageLine},
                              {"source heading", f.sourceHeading},
                              {"dest heading", f.destHeading},
                              {"source parts heading", f.sourcePartsHeading},
                              {"dest parts heading", f.destPartsHeading}},
                             w, h);
        // Each browse button closes its field's row; the two path fields line up.
        EXPECT_EQ(f.initPatchBrowse.left, f.initPatchEdit.right);
        EXPECT_EQ(f.patchDirBrowse.left, f.patchDirEdit.right);
        EXPECT_EQ(f.initPatchEdit.left, f.patchDirEdit.left);
        // The headings split the width in thirds (each third rounded down on its own), the
        // destination's parts heading lower down.
        EXPECT_EQ(f.sourceHeading.right, f.sourcePartsHeading.left);
        EXPECT_NEAR(f.sourcePartsHeading.right, f.destHeading.left, 1);
        EXPECT_EQ(f.destPartsHeading.left, f.sourcePartsHeading.left);
        EXPECT_GT(f.destPartsHeading.top, f.sourcePartsHeading.bottom);
        EXPECT_EQ(f.sourceHeading.bottom, Editor::s_managerListsTop);
    }
}

TEST(ManagerLayout, ListsStartBelowTheHeadingsAtEveryScale)
{
    for (const double scale : {1.0, 1.25, 1.5, 2.5}) {
        SCOPED_TRACE(scale);
        const int width = static_cast<int>(650 * scale);
        const int height = static_cast<int>(650 * scale);
        const std::array<PixelRect, 4> lists = Editor::managerListRects(width, height, scale);
        expectApartAndInside(
            {{"source", lists[0]}, {"source parts", lists[1]}, {"dest", lists[2]}, {"dest parts", lists[3]}},
            width, height);
        for (const PixelRect& list : lists)
            EXPECT_GE(list.top, static_cast<int>(Editor::s_managerListsTop * scale) - 1);
        // Source at the left, destination at the right, the parts lists between them, the
        // destination's below the source's; both banks/patches lists reach the bottom.
        EXPECT_LT(lists[0].right, lists[1].left);
        EXPECT_LT(lists[1].right, lists[2].left);
        EXPECT_EQ(lists[1].left, lists[3].left);
        EXPECT_GT(lists[3].top, lists[1].bottom);
        EXPECT_EQ(lists[0].bottom, lists[2].bottom);
        EXPECT_GT(lists[0].bottom, height - static_cast<int>(0.01 * height) - 1);
    }
    // A window not made yet (no client) has its lists at the top.
    EXPECT_EQ(Editor::managerListRects(0, 0, 1.0)[0].top, 0);
}

TEST(ManagerLayout, ButtonsSitCentredBelowThePartsList)
{
    const Editor::ManagerButtonLayout b = Editor::managerButtonLayout(650, 300);
    expectApartAndInside({{"load", b.load},
                          {"new bank", b.newBank},
                          {"save patch", b.savePatch},
                          {"save bank", b.saveBank},
                          {"instructions", b.instructions}},
                         650, 650);
    EXPECT_GT(b.load.top, 300);
    for (const PixelRect* pLeft : {&b.load, &b.savePatch})
        EXPECT_LT(pLeft->right, 325);
    for (const PixelRect* pRight : {&b.newBank, &b.saveBank})
        EXPECT_GT(pRight->left, 325);
    EXPECT_EQ(b.instructions.left + b.instructions.right, 650);
    EXPECT_LT(b.load.bottom, b.savePatch.top);
    EXPECT_LT(b.savePatch.bottom, b.instructions.top);
}
