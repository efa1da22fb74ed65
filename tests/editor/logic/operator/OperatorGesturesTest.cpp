// The operator window's background on a real part: its colour pair, the lock toggle, reset and
// randomise of a click, and the drop that copies a whole operator, refusing any block that is not
// the drag's own.
#include "editor/logic/operator/OperatorGestures.h"

#include "Parameters/RandomSource.h"
#include "editor/EditorTestPart.h"
#include "editor/logic/DropEffects.h"

#include <gtest/gtest.h>

namespace {

using Editor::OperatorDropResult;

using editortest::dragBlock;

class OperatorGestures : public ::testing::Test, protected editortest::EditorTestPart
{
protected:
    OperatorGestures()
    {
        op(2).amplitude.setNormalised(0.25f, &quiet);
        op(2).depth.setNormalised(0.75f, &quiet);
    }
    void lockFirst(Synth::OperatorParams& o, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            o.getParams()[i]->setLocked(true, false);
    }
    std::size_t lockedCount(Synth::OperatorParams& o)
    {
        std::size_t n = 0;
        for (const ParameterBase* p : o.getParams())
            n += p->isLocked() ? 1 : 0;
        return n;
    }

    const ParamChangeContext quiet{};
};

}  // namespace

TEST(OperatorBackground, PairFollowsRoleAndSwitch)
{
    EXPECT_EQ(Editor::operatorBackgroundPair(0, true), 0);
    EXPECT_EQ(Editor::operatorBackgroundPair(0, false), 1);
    EXPECT_EQ(Editor::operatorBackgroundPair(2, true), 2);
    EXPECT_EQ(Editor::operatorBackgroundPair(1, false), 3);
    EXPECT_EQ(Editor::operatorBackgroundPair(255, false), 3);  // depth not known yet
}

// A drop must name an operator in a block of the drag's own size: data of another source in the
// same private format whose first four bytes happen to hold 0..5 is no operator drag.
TEST(OperatorDrop, OnlyALinkDropOfTheDragsOwnBlockNamesAnOperator)
{
    using namespace Editor;
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t effect;
        int source;
    };
    const Case cases[] = {
        {dragBlock(2), s_dropLink, 2},
        {dragBlock(5), s_dropLink | s_dropCopy, 5},
        {dragBlock(0), s_dropLink, 0},
        {dragBlock(2), s_dropCopy | s_dropMove, -1},  // no link effect
        {dragBlock(2, 8), s_dropLink, -1},            // a longer block
        {dragBlock(2, 3), s_dropLink, -1},            // a shorter one
        {{}, s_dropLink, -1},
        {dragBlock(6), s_dropLink, -1},
        {dragBlock(-1), s_dropLink, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(operatorDropSource(c.bytes, c.effect), c.source)
            << c.bytes.size() << " bytes, effect " << c.effect;
}

TEST_F(OperatorGestures, DropCopiesTheWholeOperatorKeepingLocksUnlessShift)
{
    using namespace Editor;
    const float amp = op(2).amplitude.getNormalised(), depth = op(2).depth.getNormalised();

    // Dropped on itself: handled, nothing copied.
    EXPECT_EQ(dropOperator(op(2), dragBlock(2), s_dropLink, false), OperatorDropResult::Own);
    // A block of another size is refused and changes nothing.
    EXPECT_EQ(dropOperator(op(5), dragBlock(2, 8), s_dropLink, false), OperatorDropResult::Refused);
    EXPECT_NE(op(5).amplitude.getNormalised(), amp);

    op(5).depth.setLocked(true, false);
    EXPECT_EQ(dropOperator(op(5), dragBlock(2), s_dropLink, false), OperatorDropResult::Copied);
    EXPECT_EQ(op(5).amplitude.getNormalised(), amp);
    EXPECT_NE(op(5).depth.getNormalised(), depth) << "a locked parameter is kept";

    EXPECT_EQ(dropOperator(op(5), dragBlock(2), s_dropLink, true), OperatorDropResult::Copied);
    EXPECT_EQ(op(5).depth.getNormalised(), depth) << "Shift copies over the lock";
}

TEST_F(OperatorGestures, LockToggleUnlocksOnlyAMostlyLockedOperator)
{
    Synth::OperatorParams& o = op(1);
    const std::size_t own = o.getParams().size();

    o.setLockedAll(true);
    Editor::toggleGroupLocks(o);
    EXPECT_EQ(lockedCount(o), 0u) << "all locked: unlock all";

    lockFirst(o, own / 2);
    Editor::toggleGroupLocks(o);
    EXPECT_EQ(lockedCount(o), own) << "half locked: lock all";

    o.setLockedAll(false);
    lockFirst(o, own / 2 + 1);
    Editor::toggleGroupLocks(o);
    EXPECT_EQ(lockedCount(o), 0u) << "more than half locked: unlock all";
}

TEST_F(OperatorGestures, ResetKindFollowsTheKeysAndShiftResetsToInitialValues)
{
    using K = ParameterBase::ResetKind;
    EXPECT_EQ(Editor::operatorResetKind(false, false), std::nullopt);
    EXPECT_EQ(Editor::operatorResetKind(true, true), K::Zero);
    EXPECT_EQ(Editor::operatorResetKind(false, true), K::Initial);
    EXPECT_EQ(Editor::operatorResetKind(true, false), K::Default);

    Synth::OperatorParams& o = op(2);
    const float initialAmp = op(3).amplitude.getNormalised();
    const ParamChangeContext context = Editor::operatorResetContext();
    ASSERT_NE(o.amplitude.getNormalised(), initialAmp);
    o.resetAll(*Editor::operatorResetKind(false, true), &context);
    EXPECT_EQ(o.amplitude.getNormalised(), initialAmp);
}

TEST_F(OperatorGestures, RandomisePassesOverLocksOnlyWithShift)
{
    Synth::OperatorParams& o = op(4);
    o.amplitude.setLocked(true, false);
    const float amp = o.amplitude.getNormalised();
    // A generator that always draws: every parameter changes, by the amount, when it may.
    RandomSource always([](int) { return 0.0f; }, 1.0f, 0.5f, RandomSource::s_noLimit);
    Editor::randomiseOperator(o, always, false);
    EXPECT_EQ(o.amplitude.getNormalised(), amp);
    RandomSource again([](int) { return 0.0f; }, 1.0f, 0.5f, RandomSource::s_noLimit);
    Editor::randomiseOperator(o, again, true);
    EXPECT_NE(o.amplitude.getNormalised(), amp);
}
