/*
 * Checks an integer parameter with a lowest and a highest value, which has three views: the number
 * itself, its index counted from the lowest number, and a normalised value from 0 to 1. The tests
 * convert between these views, read the texts, and store numbers outside the range, which have to
 * be limited before listeners hear of them.
 */
#include "Parameters/ParamTestSupport.h"

#include "Parameters/ParameterIntRange.h"
#include "Parameters/RootGroupParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "common/ChangeContexts.h"

namespace {


TEST(ParameterIntRange, MapsValueIndexAndNormalisedValue)
{
    IntRangeParam rate(nullptr, "MeterRefreshRate", {.init = 30, .min = 15, .max = 30, .pUnit = "Hz"});
    IntRangeParam parts(nullptr, "# of Init Parts", {.init = 1, .min = 1, .max = 4});

    struct Case
    {
        IntRangeParam* pParam;
        float n;
        int v;
    };
    // Denormalising truncates over the count of numbers: 15 to 30 are 16, so 0.93 * 16 = 14.88
    // gives index 14 and the value 29, while 0.9375 * 16 = 15 gives 30. At 1.0 the index would be
    // 16 and is held at 15.
    const Case cases[] = {
        {&rate, 0.0f, 15}, {&rate, 0.5f, 23},  {&rate, 0.9375f, 30}, {&rate, 0.93f, 29}, {&rate, 1.0f, 30},
        {&parts, 0.0f, 1}, {&parts, 0.25f, 2}, {&parts, 0.74f, 3},   {&parts, 0.75f, 4}, {&parts, 1.0f, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pParam->denormalise(c.n), c.v) << c.pParam->getName() << " n=" << c.n;

    // Normalising divides by the span of 15, not by the count of 16. The way back still fits: 5/15
    // * 16 = 5.33 truncates to index 5, which is 20.
    EXPECT_FLOAT_EQ(rate.normalise(20), 5.0f / 15.0f);
    EXPECT_FLOAT_EQ(parts.normalise(2), 1.0f / 3.0f);
    for (IntRangeParam* p : {&rate, &parts})
        for (int v = p->getMin(); v <= p->getMax(); ++v)
            EXPECT_EQ(p->denormalise(p->normalise(v)), v) << p->getName();
}

TEST(ParameterIntRange, IntegerViewIsTheIndexAndTextsAreTheNumbers)
{
    IntRangeParam rate(nullptr, "MeterRefreshRate", {.init = 30, .min = 15, .max = 30, .pUnit = "Hz"});
    // The parameter starts at 30, its top, so this is the index 15 and not the lowest value.
    EXPECT_EQ(rate.getInt(), 15);
    EXPECT_EQ(rate.getNumChoices(), 16);
    EXPECT_EQ(rate.getValueText(3), "30Hz");
    EXPECT_EQ(rate.getChoiceText(0), "15Hz");
    EXPECT_EQ(rate.getDisplayRange(), (std::pair<int, int>{15, 30}));
    EXPECT_TRUE(rate.isDiscrete());

    // Index 5 counts from 15 and stores 20.
    rate.setInt(5, &s_edit);
    EXPECT_EQ(rate.getValue(), 20);
    EXPECT_FLOAT_EQ(rate.getNormValue(), 5.0f / 15.0f);

    IntRangeParam parts(nullptr, "# of Init Parts", {.init = 1, .min = 1, .max = 4});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parts.getChoiceText(i), std::to_string(i + 1));
    // 0 lies outside 1 to 4, so the zero value is a number within the range.
    EXPECT_EQ(parts.getZeroValue(), 1);
}

TEST(ParameterIntRange, LimitedSetKeepsTheRangeAndNotifiesOnlyChanges)
{
    // The parameter needs a root group here, because one without a root keeps no listeners.
    struct ListeningRoot : RootGroupParam
    {
        ListeningRoot() : RootGroupParam(nullptr, "Root", {&parts}) {}
        IntRangeParam parts{this, "# of Init Parts", {.init = 1, .min = 1, .max = 4}};
    } root;
    RecordingListener listener;
    root.parts.addListener(&listener);

    struct Case
    {
        int in;
        int stored;
    };
    for (const Case c :
         {Case{9, 4}, Case{0, 1}, Case{-5, 1}, Case{3, 3}, Case{std::numeric_limits<int>::max(), 4}}) {
        // Numbers beyond either end are stored as that end, even the largest int.
        root.parts.setValueLimited(c.in, &s_edit);
        EXPECT_EQ(root.parts.getValue(), c.stored) << c.in;
    }
    // 1 -> 4 -> 1 -> (1) -> 3 -> 4: the repeated 1 is no change.
    EXPECT_EQ(listener.changes.size(), 4u);
}

}  // namespace
