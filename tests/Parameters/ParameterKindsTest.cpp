/*
 * Checks how the kinds of parameter convert between their stored value, an integer index, a
 * normalised value from 0 to 1 and a text. Plain forms hold their value themselves, while bound
 * forms and source selectors write it into a variable that the test owns and can look at. Edits
 * pass through setInt or setNormalised with a context, and the tests then read the value back by
 * another view. The later tests cover the part mutex, the dirty flag and the range assertions.
 */
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/ParameterFloatPosNeg.h"
#include "Parameters/RootGroupParam.h"
#include "Parameters/SourceSelector.h"

#include <gtest/gtest.h>

#include <cmath>
#include "common/ChangeContexts.h"

namespace {

const char* const s_modeNames[] = {"Off", "Slow", "Fast", "Wild", "Max"};

// Ignores the value and answers by style alone, which shows that the style reaches a custom text
// function.
std::string hzText(float v, int style)
{
    return style == 2 ? "short" : "Hz";
}

TEST(ParameterKinds, SkewedFloatMapsThroughItsExponent)
{
    // With skew 2 the value is the square of the normalised one: 0.5 * 0.5 = 0.25, and the way
    // back is the square root.
    ParameterFloatPos p(nullptr, "P", {.init = 0.0f, .min = 0.0f, .max = 1.0f, .skew = 2.0f});
    EXPECT_FLOAT_EQ(p.normalise(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(p.denormalise(0.5f), 0.25f);
    EXPECT_FLOAT_EQ(p.normalise(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(p.normalise(1.0f), 1.0f);
}

TEST(ParameterKinds, BipolarFloatMapsThroughTheSignedPower)
{
    ParameterFloatPosNeg p(nullptr, "P", {.init = 0.0f, .skew = 2.0f});
    // The power works on the size and keeps the sign: the root of 0.25 is 0.5, so -0.25 becomes
    // -0.5, and (-0.5 + 1) / 2 = 0.25. Zero lies at 0.5.
    EXPECT_FLOAT_EQ(p.normalise(-0.25f), 0.25f);
    EXPECT_FLOAT_EQ(p.denormalise(0.25f), -0.25f);
    EXPECT_FLOAT_EQ(p.normalise(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(p.normalise(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(p.denormalise(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(p.getZeroValue(), 0.0f);
    EXPECT_FLOAT_EQ(p.getNormValue(), 0.5f);
}

TEST(ParameterKinds, FloatEndsStayInRangeWhateverTheRounding)
{
    // 0.1 + (5.0 - 0.1) does not round back to 5.0 in single precision; the top of the range must
    // still be reachable without tripping the range assertion.
    for (float lo : {0.1f, 0.02f, 0.3f, -0.7f}) {
        ParameterFloatPos p(nullptr, "P", {.init = 1.0f, .min = lo, .max = 5.0f, .skew = 3.0f});
        p.setNormalised(1.0f, &s_edit);
        // Compared exactly, without a tolerance, because the ends have to be the very numbers
        // given as min and max.
        EXPECT_EQ(p.getValue(), 5.0f);
        p.setNormalised(0.0f, &s_edit);
        EXPECT_EQ(p.getValue(), lo);
    }
}

TEST(ParameterKinds, ChoicesTruncateAndSwitchesRound)
{
    Choice5Param five(nullptr, "Five", {.init = 0});
    // 0.99 * 5 = 4.95 truncates to 4, and 1.0 would give 5 and is held at the last choice.
    EXPECT_EQ(five.denormalise(0.99f), 4);
    EXPECT_EQ(five.denormalise(1.0f), 4);
    EXPECT_EQ(five.denormalise(0.0f), 0);
    // The way up divides by the last index, 3 / 4, so that the first and last choices land on 0
    // and 1.
    EXPECT_FLOAT_EQ(five.normalise(3), 0.75f);

    Choice4Param four(nullptr, "Four", {.init = 0});
    EXPECT_EQ(four.denormalise(0.74f), 2);
    EXPECT_FLOAT_EQ(four.normalise(1), 1.0f / 3.0f);

    SwitchParam sw(nullptr, "Switch", {.init = 0});
    // A switch turns on from the middle upwards, 0.5 included.
    EXPECT_EQ(sw.denormalise(0.5f), 1);
    EXPECT_EQ(sw.denormalise(0.49f), 0);
}

TEST(ParameterKinds, EveryChoiceRoundTripsThroughNormalisedAndText)
{
    // The bound parameters below write into these variables, which are declared first so that they
    // outlive them.
    std::int8_t signedSrc = -1, list14 = -1, list9 = -1;
    std::uint8_t b7 = 0;
    Choice5Param five(nullptr, "Five", {.init = 0, .pNames = s_modeNames});
    Choice4Param four(nullptr, "Four", {.init = 0});
    Choice2Param two(nullptr, "Two", {.init = 0});
    SwitchParam sw(nullptr, "Switch", {.init = 0});
    BoundChoice7 seven(nullptr, "Seven", {.init = 0}, {&b7});
    SignedSourceParam sel19(nullptr, "Src", -1, {&signedSrc});
    SourceListParam sel14(nullptr, "Src14", SourceListParam::s_list14, -1, {&list14});
    SourceListParam sel9(nullptr, "Src9", SourceListParam::s_list9, -1, {&list9});

    // The loop uses only the base class, so it covers plain, bound and list kinds by one set of
    // rules.
    for (ParameterBase* p : std::initializer_list<ParameterBase*>{&five, &four, &two, &sw, &seven, &sel19, &sel14, &sel9}) {
        SCOPED_TRACE(p->getName());
        for (int i = 0; i < p->getNumChoices(); ++i) {
            p->setInt(i, &s_edit);
            EXPECT_EQ(p->getInt(), i);
            const float n = p->getNormValue();
            EXPECT_GE(n, 0.0f);
            EXPECT_LE(n, 1.0f);
            EXPECT_FLOAT_EQ(p->getNormalised(), n);
            // Moves to another choice first; otherwise the next set would change nothing and the
            // check would pass without testing the conversion.
            p->setInt(i == 0 ? 1 : 0, &s_edit);
            p->setNormalised(n, &s_edit);
            EXPECT_EQ(p->getInt(), i);
            if (!p->isSwitch()) {  // a switch reads "On" / "Off"
                EXPECT_EQ(p->getValueText(0), p->getChoiceText(i));
            }
        }
    }
    EXPECT_EQ(five.getChoiceText(3), "Wild");
    EXPECT_EQ(four.getChoiceText(2), "2");
    sw.setInt(1, &s_edit);
    EXPECT_EQ(sw.getValueText(3), "On");
}

TEST(ParameterKinds, FloatValuesRoundTripThroughNormalised)
{
    ParameterFloatPos lin(nullptr, "Lin", {.init = 0.3f, .min = 0.1f, .max = 5.0f, .pTextFn = &hzText});
    ParameterFloatPos cubic(nullptr, "Cubic", {.init = 0.2f, .min = 0.02f, .max = 5.0f, .skew = 3.0f});
    ParameterFloatPosNeg bip(nullptr, "Bip", {.init = -0.5f, .skew = 2.0f});
    // The list needs one element type, so the bipolar parameter is cast to its base; the calls
    // through that pointer still have to use the signed mapping.
    for (ParameterFloatPos* p : {&lin, &cubic, static_cast<ParameterFloatPos*>(&bip)}) {
        for (float v : {p->getMin(), 0.25f, 0.5f, p->getMax()}) {
            const float n = p->normalise(v);
            EXPECT_NEAR(p->denormalise(n), v, 1e-5f) << p->getName() << " " << v;
            EXPECT_TRUE(p->isSameValue(n, p->normalise(v)) || v == 0.0f);
        }
    }
    EXPECT_EQ(lin.getValueText(2), "short");
    ParameterFloatPos plain(nullptr, "Plain", {.init = 7.9f, .min = 0.0f, .max = 10.0f});
    // Without a text function the number is cut to its whole part, not rounded: 7.9 reads 7.
    EXPECT_EQ(plain.getValueText(0), "7");
}

TEST(ParameterKinds, FloatSameValueComparesRelativeToTheSecondValue)
{
    // 0.5 and 0.500001 differ by about two millionths of the second value and count as the same;
    // 0.5 and 0.51 differ by about two hundredths and do not.
    ParameterFloatPos p(nullptr, "P", {.init = 0.0f, .min = 0.0f, .max = 100.0f});
    EXPECT_TRUE(p.isSameValue(0.5f, 0.500001f));
    EXPECT_FALSE(p.isSameValue(0.5f, 0.51f));
    EXPECT_FALSE(p.isSameValue(0.0f, 0.0f));  // a second value of 0 never counts as the same
}

TEST(ParameterKinds, SignedSelectorCoversItsEnds)
{
    std::int8_t v = 0;
    SignedSourceParam p(nullptr, "Src", 0, {&v});
    // Source ids run from -1 to 17, so the lowest id, not 0, lies at the normalised 0.
    EXPECT_FLOAT_EQ(p.normalise(-1), 0.0f);
    EXPECT_EQ(p.denormalise(0.0f), -1);
    EXPECT_FLOAT_EQ(p.normalise(17), 1.0f);
    EXPECT_EQ(p.denormalise(1.0f), 17);
    for (int id = -1; id <= 17; ++id)
        EXPECT_EQ(p.denormalise(p.normalise(static_cast<std::int8_t>(id))), id);
    // The ampersand is doubled because Windows text drawing takes a single one as the mark of an
    // access key.
    EXPECT_EQ(getSourceName(3), std::string("S&&H"));
    EXPECT_EQ(p.getDisplayRange(), (std::pair<int, int>{-1, 17}));
}

TEST(ParameterKinds, ListSelectorsReadVersionFiveTextsOverFewerEntries)
{
    std::int8_t v14 = -1, v9 = -1;
    SourceListParam sel14(nullptr, "Src14", SourceListParam::s_list14, -1, {&v14});
    SourceListParam sel9(nullptr, "Src9", SourceListParam::s_list9, -1, {&v9});
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, false);

    // The last argument is the version of the stored text. It decides how many entries the value
    // spans, so the same 1.0 means source 9 in version 5 and source 17 in version 6.
    sel14.setNormalised(1.0f, &load, 5);
    EXPECT_EQ(v14, 9);  // list[10], not "Uni #"
    sel14.setNormalised(1.0f, &load, 6);
    EXPECT_EQ(v14, 17);
    sel9.setNormalised(1.0f, &load, 5);
    EXPECT_EQ(v9, 9);
    // Source 9 is at index 5 of nine entries, so the cached value is 5/8 and not the 1.0 that was
    // passed in.
    EXPECT_FLOAT_EQ(sel9.getNormValue(), 5.0f / 8.0f);  // cached from the stored value
    EXPECT_EQ(sel14.getDisplayRange(), (std::pair<int, int>{0, 14}));
    EXPECT_EQ(sel9.getDisplayRange(), (std::pair<int, int>{0, 9}));
    // The zero value is a source id, not an index into the list.
    EXPECT_EQ(sel14.getZeroValue(), -1);
}

TEST(ParameterKinds, BoundFormsStoreIntoTheirRecord)
{
    float level = 0.0f;
    std::uint8_t on = 0;
    // Construction already writes the initial value into the record, as the two checks below show.
    BoundFloatPos p(nullptr, "Level", {.init = 0.5f, .min = 0.0f, .max = 2.0f}, {&level});
    BoundSwitch sw(nullptr, "On", {.init = 1}, {&on});
    EXPECT_EQ(level, 0.5f);
    EXPECT_EQ(on, 1);
    p.setNormalised(1.0f, &s_edit);
    EXPECT_EQ(level, 2.0f);
    EXPECT_EQ(p.getInt(), 0);  // a bound float has no integer view and answers 0
}

// Stands in for the engine side of a part: it lends its mutex to the parameter, counts the change
// hooks and can be marked as detached through bBound.
class CountingLink : public PartEngineLink {
public:
    bool isBound() const override { return bBound; }
    std::mutex& getMutex() override { return mutex; }
    void changed(ParameterBase* p) override
    {
        bHeldDuringChange = !mutex.try_lock();
        if (!bHeldDuringChange)
            mutex.unlock();
        ++changes;
    }

    bool bBound = true;
    bool bHeldDuringChange = false;
    int changes = 0;
    std::mutex mutex;
};

TEST(ParameterKinds, StructuralStoresRunUnderThePartMutex)
{
    std::uint8_t algo = 0;
    CountingLink link;
    BoundChoice9 p(nullptr, "Alg", {.init = 0}, {&algo, &link});
    p.setInt(4, &s_edit);
    EXPECT_EQ(algo, 4);
    // Counts the edit alone: storing the initial value during construction did not call the hook.
    EXPECT_EQ(link.changes, 1);
    EXPECT_TRUE(link.bHeldDuringChange);
    p.setInt(4, &s_edit);
    EXPECT_EQ(link.changes, 1);  // no change, no hook
    link.bBound = false;
    p.setInt(5, &s_edit);
    EXPECT_EQ(algo, 5);
    EXPECT_EQ(link.changes, 1);  // a detached part only stores
}

TEST(ParameterKinds, DirtyFlagIsSetByChangesAndClearedOnlyByItsReader)
{
    SwitchParam p(nullptr, "On", {.init = 0});
    EXPECT_TRUE(p.testAndClearDirty());  // starts dirty
    EXPECT_FALSE(p.isDirty());
    // Setting the value it already has is no change and leaves the flag down.
    p.setInt(0, &s_edit);
    EXPECT_FALSE(p.isDirty());
    p.setInt(1, &s_edit);
    EXPECT_TRUE(p.testAndClearDirty());
    // The previous value is the one before the last real change, and reading the flag does not
    // touch it.
    EXPECT_EQ(p.getPrevValue(), 0);
}

#ifndef _WIN32
// Needs a build with assertions enabled. The patterns repeat the asserted conditions, so rewording
// a condition means changing its pattern here too.
TEST(ParameterKindsDeathTest, SystemCallsOutsideTheRangeStillAssert)
{
    ParameterFloatPos p(nullptr, "P", {.init = 0.5f, .min = 0.0f, .max = 1.0f});
    // The pattern is a regular expression, so the brackets of the condition are escaped.
    EXPECT_DEATH(p.setValue(1.5f), "val >= getMin\\(\\) && val <= getMax\\(\\)");
    EXPECT_DEATH((void)p.getInt(), "false");
    EXPECT_DEATH(p.setNormalised(1.5f, &s_edit), "nrmVal >= 0.0f && nrmVal <= 1.0f");
    ParameterFloatPos q(nullptr, "Q", {.init = 0.0f, .min = 0.0f, .max = 1.0f});
    // The input 2.0 in a range of 0 to 1 gives a normalised 2.0, so here the result of the
    // conversion trips the assertion, and the pattern also asks for the source file's name.
    EXPECT_DEATH((void)q.normalise(2.0f), "nrmVal >= 0.0f && nrmVal <= 1.0f, file .*ParameterFloatPos");
}
#endif

}  // namespace
