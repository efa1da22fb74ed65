// A drag the host cuts short: it closes the editor and opens it again while the user still holds
// the button. The host heard beginEdit at the drag's first step and must hear its endEdit, or it
// keeps the parameter touched for ever (and in touch or latch mode stops playing its automation).
// Driven through the product DLL by the pointer, counted in the host's callback.
#include "win/screen/EditorOnScreen.h"

#include <gtest/gtest.h>

#ifdef SOLVANE_FM_DLL

namespace {

using namespace screentest;

// Two points on the bar of the modulation envelope's "MW" amount slider as the editor places it at
// 96 DPI (its value text takes the right end).
constexpr POINT s_sliderStart{135, 605};
constexpr POINT s_sliderEnd{170, 605};

class CutGesture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_host.loaded());
        ASSERT_TRUE(_host.openEditor());
    }

    POINT at(POINT design) const { return _host.onScreen(design.x, design.y); }

    // Presses on the slider and drags it along; the button stays down.
    void beginDrag(POINT from, POINT to)
    {
        moveTo(at(from));
        leftDown();
        pumpFor(60);
        moveTo(at(to));
        pumpFor(60);
    }
    void release()
    {
        leftUp();
        pumpFor(100);
    }

    EditorOnScreen _host{"solvane_cut_gesture"};
};

TEST_F(CutGesture, TheEditorsCloseEndsTheDragItCuts)
{
    const EditCalls start = editCalls();
    auto heard = [&] {
        const EditCalls now = editCalls();
        return EditCalls{now.begins - start.begins, now.ends - start.ends};
    };

    // A whole drag.
    beginDrag(s_sliderStart, s_sliderEnd);
    release();
    ASSERT_GE(heard().begins, 1) << "the drag reached the host";
    EXPECT_EQ(heard().ends, heard().begins) << "a whole drag";

    // A drag the host cuts: its end reaches the host with the close, before the new window opens.
    const long before = heard().begins;
    beginDrag(s_sliderEnd, s_sliderStart);
    ASSERT_GT(heard().begins, before) << "the second drag reached the host";
    _host.closeEditor();
    EXPECT_EQ(heard().ends, heard().begins) << "the close ends the cut drag";
    ASSERT_TRUE(_host.openEditor());
    moveTo(at(s_sliderEnd));
    release();
    EXPECT_EQ(heard().ends, heard().begins) << "the button let go over the new editor";

    // The editor opened again drags as before.
    beginDrag(s_sliderStart, s_sliderEnd);
    release();
    EXPECT_GE(heard().begins, 3);
    EXPECT_EQ(heard().ends, heard().begins) << heard().begins << " beginEdit, " << heard().ends << " endEdit";
}

}  // namespace

#endif
