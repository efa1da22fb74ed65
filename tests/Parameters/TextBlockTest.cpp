/*
 * Pins down the text form of a parameter tree and how tolerant its reader is. A group writes a
 * "*** name ***" header, then a "Name=position" line for each parameter, with "~n" for extra float
 * steps and "!" for a lock, and then its child groups in order. Reading walks the same tree: a
 * group takes the next header, collects the lines up to the one after it, applies them through
 * applyValues and hands the stream to its children. The LoadContext carries the version, the
 * relaxed flag and the lock rule through that walk.
 */
#include "ParamTestSupport.h"

#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/ParameterFloatPosNeg.h"
#include "Parameters/RootGroupParam.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <vector>
#include "common/ChangeContexts.h"

namespace {

using Origin = ParamChangeContext::Origin;

// With false as the last argument the load honours locks; the lock test below passes true there to
// override them.
const ParamChangeContext s_load = ParamChangeContext::load(Origin::Editor, false, false);

class OscGroup : public GroupParamT {
public:
    OscGroup(GroupParamT* pParent, std::string name) : GroupParamT(pParent, std::move(name), {&level, &wave}) {}

    ParameterFloatPos level{this, "Level", {.init = 0.5f, .min = 0.0f, .max = 1.0f}};
    // The four choices sit at the positions 0, 1/3, 2/3 and 1, so choice 2 is written as
    // 0.6666666865.
    Choice4Param wave{this, "Wave", {.init = 0}};
};

class EmptyGroup : public GroupParamT {
public:
    explicit EmptyGroup(GroupParamT* pParent) : GroupParamT(pParent, "Mods", {})
    {
        addGroup(&inner);
    }
    OscGroup inner{this, "Inner"};
};

// Root "Voice" with two own parameters, "Osc A", a parameterless "Mods" holding "Inner", and
// "Osc B".
class VoiceRoot : public RootGroupParam {
public:
    VoiceRoot() : RootGroupParam(nullptr, "Voice", {&volume, &pan})
    {
        // The order of these calls is the order of the blocks in the text and of the parameter
        // indices, so the expected texts and numbers below depend on it.
        addGroup(&oscA);
        addGroup(&mods);
        addGroup(&oscB);
    }

    // A skew of 2 makes the value the square of the position, so 0.8 sits near position 0.8944.
    ParameterFloatPos volume{this, "Volume", {.init = 0.8f, .min = 0.0f, .max = 1.0f, .skew = 2.0f}};
    ParameterFloatPosNeg pan{this, "Pan", {.init = 0.0f}};
    OscGroup oscA{this, "Osc A"};
    EmptyGroup mods{this};
    OscGroup oscB{this, "Osc B"};
};

std::string writeText(const GroupParamT& g, bool bWithLocks)
{
    std::ostringstream os;
    g.writeText(os, bWithLocks);
    return os.str();
}

// Version 10 lies above the 3 that RenamedGroup checks, so no conversion runs by default. The
// result tells whether the root's own header was found; a failed child does not make it false.
bool readText(GroupParamT& g, const std::string& text, int version = 10, bool bRelaxed = false)
{
    std::istringstream is(text);
    LoadContext lc(&s_load, version, bRelaxed);
    return g.readText(is, lc);
}

// Volume was never set by position, and the square of 0.8944271803 falls one float step short of
// 0.8, so "~1" is added. Pan was set by position and needs no steps. Mods has no values but still
// writes its header, which the reader needs to reach Inner.
TEST(TextBlock, WritesHeadersValuesAndChildBlocksInTreeOrder)
{
    VoiceRoot v;
    v.oscA.level.setNormalised(0.25f, &s_edit);
    v.oscA.level.setLocked(true, false);
    v.oscB.wave.setInt(2, &s_edit);
    v.pan.setNormalised(0.3f, &s_edit);
    EXPECT_EQ(writeText(v, true),
              "*** Voice ***\n"
              "Volume=0.8944271803~1\n"
              "Pan=0.3000000119\n"
              "*** Osc A ***\n"
              "Level=0.25!\n"
              "Wave=0\n"
              "*** Mods ***\n"
              "*** Inner ***\n"
              "Level=0.5\n"
              "Wave=0\n"
              "*** Osc B ***\n"
              "Level=0.5\n"
              "Wave=0.6666666865\n");
    EXPECT_EQ(writeText(v.oscA, false), "*** Osc A ***\nLevel=0.25\nWave=0\n");
}

// Nine significant digits are enough to restore any float, so ten lose nothing. 0x1p-20f is
// 9.5367431640625e-07 and comes out as 9.536743164e-07.
TEST(TextBlock, NumbersUseTenSignificantDigitsWithTwoExponentDigits)
{
    struct Case {
        float n;
        const char* text;
    };
    ParameterFloatPos p(nullptr, "P", {.init = 0.0f});
    for (const Case& c : {Case{0.5f, "0.5"}, Case{1.0f, "1"}, Case{0.0f, "0"}, Case{0.3f, "0.3000000119"},
                          Case{0x1p-20f, "9.536743164e-07"}, Case{1e-7f, "1.000000012e-07"}}) {
        GroupParamT g(nullptr, "G", {&p});
        p.setNormalised(c.n, &s_edit);
        EXPECT_EQ(writeText(g, false), std::string("*** G ***\nP=") + c.text + "\n");
    }
}

TEST(TextBlock, ASmallTreeReadsBackEqual)
{
    VoiceRoot a;
    a.volume.setNormalised(0.1234567f, &s_edit);
    a.pan.setNormalised(0.9f, &s_edit);
    a.oscA.wave.setInt(3, &s_edit);
    a.mods.inner.level.setNormalised(0x1p-20f, &s_edit);
    a.mods.inner.level.setLocked(true, false);
    a.oscB.level.setNormalised(1.0f, &s_edit);
    const std::string text = writeText(a, true);

    VoiceRoot b;
    ASSERT_TRUE(readText(b, text));
    EXPECT_EQ(writeText(b, true), text);
    EXPECT_TRUE(b.mods.inner.level.isLocked());
    EXPECT_EQ(b.oscA.wave.getValue(), 3);
    // Reading is a load: the loaded values become the defaults.
    EXPECT_EQ(b.oscA.wave.getDefaultValue(), 3);
}

// A value typed as a number (an initial value, an edit field) reads back exactly: through a nearby
// position that maps onto it, or through the float steps the text adds where no position does.
TEST(TextBlock, TypedValuesReadBackExactly)
{
    struct Tree : RootGroupParam {
        Tree() : RootGroupParam(nullptr, "Tree", {&gain, &volume, &pan}) {}
        ParameterFloatPos gain{this, "Gain", {.init = 1.0f, .min = 0.0f, .max = 2.0f, .skew = 3.0f}};
        ParameterFloatPos volume{this, "Volume", {.init = 0.8f, .min = 0.0f, .max = 1.0f, .skew = 2.5f}};
        ParameterFloatPosNeg pan{this, "Pan", {.init = 0.0f, .skew = 2.5f}};
    };
    const float gains[] = {1.0f, 0.9f, 1.7f, 0.123f, 2.0f, 0.0f, 1e-3f, 1.5f, 0.75f};
    const float levels[] = {0.8f, 0.9f, 0.05f, 1.0f, 0.3f, 0.999f, 0.123456f, 0.5f, 0.0f};
    const float pans[] = {-0.5f, 0.3f, 1.0f, -1.0f, 0.01f, -0.9f, 0.777f, 0.0f, 0.2f};
    bool bStepsWritten = false;
    for (std::size_t i = 0; i < std::size(gains); ++i) {
        Tree a;
        a.gain.setValue(gains[i], &s_edit);
        a.volume.setValue(levels[i], &s_edit);
        a.pan.setValue(pans[i], &s_edit);
        const std::string text = writeText(a, false);
        bStepsWritten = bStepsWritten || text.find('~') != std::string::npos;

        Tree b;
        // Gain starts at 1.0, which is also the first value tested, so it is moved away to prove
        // that the text was read.
        b.gain.setNormalised(0.1f, &s_edit);
        ASSERT_TRUE(readText(b, text));
        EXPECT_EQ(b.gain.getValue(), gains[i]) << text;
        EXPECT_EQ(b.volume.getValue(), levels[i]) << text;
        EXPECT_EQ(b.pan.getValue(), pans[i]) << text;
        EXPECT_EQ(writeText(b, false), text);
    }
    EXPECT_TRUE(bStepsWritten) << "some value here lies between the positions' values";

    // The initial 1.0 of a skew of 3 over 0..2 is such a value: a reader that knows no steps reads
    // the position alone, one float step away.
    Tree fresh;
    const std::string text = writeText(fresh, false);
    const std::size_t at = text.find("Gain=");
    const std::string line = text.substr(at, text.find('\n', at) - at);
    // The position of 1.0 is the cube root of 0.5, about 0.7937. The text for the older reader is
    // this line cut at "~", so the mark must be there.
    ASSERT_NE(line.find('~'), std::string::npos) << line;
    Tree older;
    ASSERT_TRUE(readText(older, "*** Tree ***\n" + line.substr(0, line.find('~')) + "\n"));
    EXPECT_NE(older.gain.getValue(), 1.0f);
    EXPECT_NEAR(older.gain.getValue(), 1.0f, 1e-6f);

    // Steps never carry a value out of its range, and a locked parameter takes none.
    Tree c;
    // Position 1 is the maximum of 2.0 and position 0 the minimum of 0.0, so three steps up and
    // two steps down both stay at the limit.
    ASSERT_TRUE(readText(c, "*** Tree ***\nGain=1~3\nVolume=0~-2\n"));
    EXPECT_EQ(c.gain.getValue(), 2.0f);
    EXPECT_EQ(c.volume.getValue(), 0.0f);
    c.pan.setLocked(true, false);
    ASSERT_TRUE(readText(c, "*** Tree ***\nPan=0.5~2\n"));
    EXPECT_EQ(c.pan.getValue(), 0.0f);
}

TEST(TextBlock, CarriageReturnsAndTrailingLocksReadAsPlainLines)
{
    VoiceRoot v;
    ASSERT_TRUE(readText(v, "*** Voice ***\r\nVolume=0.25!\r\nPan=1\r\n"));
    // The text holds positions: 0.25 is the value 0.0625 under Volume's skew, so the position is
    // what gets checked.
    EXPECT_FLOAT_EQ(v.volume.getNormValue(), 0.25f);
    EXPECT_TRUE(v.volume.isLocked());
    EXPECT_FLOAT_EQ(v.pan.getValue(), 1.0f);
    EXPECT_FALSE(v.pan.isLocked());
}

TEST(TextBlock, HeaderMatchesOnAPrefixOfTheGroupName)
{
    struct Case {
        const char* header;
        bool bRelaxed;
        bool bMatch;
    };
    OscGroup g(nullptr, "Part 1 Osc");
    // Strict matching accepts a header whose name is a beginning of the group's name, so "Part 1"
    // fits "Part 1 Osc" but the longer "Part 1 Osc2" does not. Relaxed matching lets the part
    // number differ, while the words around it must still agree. An unfinished header is refused
    // in both modes.
    for (const Case& c : {Case{"*** Part 1 Osc ***", false, true}, Case{"*** Part 1 ***", false, true},
                          Case{"*** Part 1 Osc2 ***", false, false}, Case{"*** Part 2 Osc ***", false, false},
                          Case{"*** Part 2 Osc ***", true, true}, Case{"*** Pa 2 Osc ***", true, false},
                          Case{"*** Part 2 Lfo ***", true, false}, Case{"*** ", false, false},
                          Case{"*** Pa", false, false}, Case{"*** ", true, false}, Case{"*** Part 2", true, false}}) {
        EXPECT_EQ(g.matchesHeader(c.header, c.bRelaxed), c.bMatch) << c.header << " relaxed " << c.bRelaxed;
    }
}

TEST(TextBlock, ShortHeaderLinesAreRefusedSafely)
{
    // Lines that begin with "*** " but are too short to hold a name must not be compared past
    // their end.
    for (const char* text : {"*** \nLevel=1\n", "*** O\nLevel=1\n", "***  **\nLevel=1\n"}) {
        OscGroup g(nullptr, "Osc");
        EXPECT_FALSE(readText(g, text)) << text;
        EXPECT_FLOAT_EQ(g.level.getValue(), 0.5f);
    }
}

TEST(TextBlock, ValuesEndAtTheNextHeaderAndUnknownNamesAreIgnored)
{
    VoiceRoot v;
    ASSERT_TRUE(readText(v,
                         "junk before the header\n"
                         "*** Voice ***\n"
                         "Nonsense=0.7\n"
                         "Volume=0.5\n"
                         "*** Osc A ***\n"
                         "Level=0.125\n"
                         "*** Mods ***\n"
                         "*** Inner ***\n"
                         "Wave=1\n"
                         "*** Osc B ***\n"
                         "Wave=0.4\n"));
    EXPECT_FLOAT_EQ(v.volume.getNormValue(), 0.5f);
    EXPECT_FLOAT_EQ(v.oscA.level.getValue(), 0.125f);
    // Position 1 is the last of the four choices, 3, and 0.4 falls on choice 1, whose own position
    // is 1/3.
    EXPECT_EQ(v.mods.inner.wave.getValue(), 3);
    EXPECT_EQ(v.oscB.wave.getValue(), 1);
    EXPECT_FLOAT_EQ(v.pan.getValue(), 0.0f);
}

TEST(TextBlock, AMissingBlockMakesTheFollowingChildSkipToo)
{
    VoiceRoot v;
    // A child takes the next header from the stream and does not put it back on a mismatch, so one
    // absent block costs another. Osc B still finds its header because the leftover Level=1 line
    // is passed over, and the root reports success all the same.
    ASSERT_TRUE(readText(v, "*** Voice ***\nVolume=0.5\n*** Mods ***\n*** Inner ***\nLevel=1\n*** Osc B ***\nLevel=0\n"));
    // "Osc A" consumed the "Mods" header and failed; "Mods" then consumed "Inner" and failed.
    EXPECT_FLOAT_EQ(v.mods.inner.level.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(v.oscB.level.getValue(), 0.0f);
}

TEST(TextBlock, DamagedTextsChangeNothingTheyShouldNot)
{
    {
        VoiceRoot v;  // a header of another group: refused, nothing read
        EXPECT_FALSE(readText(v, "*** Patch ***\nVolume=0.1\n"));
        EXPECT_FLOAT_EQ(v.volume.getValue(), 0.8f);
    }
    {
        VoiceRoot v;  // no header at all
        EXPECT_FALSE(readText(v, "Volume=0.1\nPan=0\n"));
        EXPECT_FLOAT_EQ(v.pan.getValue(), 0.0f);
    }
    {
        // A line too long for the line buffer ends the group's values; the values before it
        // count, and the following groups are still read.
        VoiceRoot v;
        ASSERT_TRUE(readText(v, "*** Voice ***\nVolume=0.25\nPan=0." + std::string(60, '1') +
                                    "\nNotRead=1\n*** Osc A ***\nLevel=0.75\n"));
        EXPECT_FLOAT_EQ(v.volume.getNormValue(), 0.25f);
        EXPECT_FLOAT_EQ(v.pan.getValue(), 0.0f);
        EXPECT_FLOAT_EQ(v.oscA.level.getValue(), 0.75f);
    }
    {
        // Values out of range are clamped; values that are not finite leave the parameter as it
        // was; an empty value reads as 0.
        VoiceRoot v;
        // 1e999 overflows to infinity and so counts as not finite, like nan. Volume=7 is held at
        // position 1, the value 1.0.
        ASSERT_TRUE(readText(v, "*** Voice ***\nVolume=7\nPan=nan\n*** Osc A ***\nLevel=-3\nWave=1e999\n"
                                "*** Mods ***\n*** Inner ***\nLevel=\n"));
        EXPECT_FLOAT_EQ(v.volume.getValue(), 1.0f);
        EXPECT_FLOAT_EQ(v.pan.getValue(), 0.0f);
        EXPECT_FLOAT_EQ(v.oscA.level.getValue(), 0.0f);
        EXPECT_EQ(v.oscA.wave.getValue(), 0);
        EXPECT_FLOAT_EQ(v.mods.inner.level.getValue(), 0.0f);
    }
    {
        // A line without "=" swallows the next line's name, so that value is lost too.
        VoiceRoot v;
        ASSERT_TRUE(readText(v, "*** Voice ***\nbroken line\nVolume=0.1\nPan=1\n"));
        EXPECT_FLOAT_EQ(v.volume.getValue(), 0.8f);
        EXPECT_FLOAT_EQ(v.pan.getValue(), 1.0f);
    }
}

TEST(TextBlock, LocksHoldAgainstLoadsAndLoadsNeverUnlock)
{
    VoiceRoot v;
    v.volume.setLocked(true, false);
    // Volume has no "!" in this text, yet its lock stays: the mark can add a lock, and its absence
    // removes none.
    ASSERT_TRUE(readText(v, "*** Voice ***\nVolume=0.1\nPan=0.75!\n"));
    EXPECT_FLOAT_EQ(v.volume.getValue(), 0.8f);
    EXPECT_TRUE(v.volume.isLocked());
    EXPECT_TRUE(v.pan.isLocked());

    // A load that ignores locks sets the value.
    const ParamChangeContext force = ParamChangeContext::load(Origin::Editor, false, true);
    std::istringstream is("*** Voice ***\nVolume=0.1\n");
    // The helper above always uses s_load, so the context is built by hand here. lc is given the
    // address of force, which has to stay alive through the read.
    LoadContext lc(&force, 10);
    ASSERT_TRUE(v.readText(is, lc));
    EXPECT_FLOAT_EQ(v.volume.getNormValue(), 0.1f);
}

// A group whose parameter was renamed and rescaled in version 3.
class RenamedGroup : public GroupParamT {
public:
    RenamedGroup() : GroupParamT(nullptr, "Filter", std::vector<ParameterBase*>{&cutoff, &reso}) {}

    // Converts the collected entries before the base class matches them to parameters by name, so
    // the base call has to come last. rename lets an old Freq entry arrive as Cutoff. Resonance
    // also changed scale, so it is taken out and set here at half its value: 0.5 becomes 0.25.
    void applyValues(LoadContext& lc) override
    {
        if (lc.version < 3) {
            lc.rename("Freq", "Cutoff");
            if (auto reso0 = lc.take("Resonance"))
                reso.setNormalised(reso0->value * 0.5f, lc.context, lc.version);
        }
        GroupParamT::applyValues(lc);
    }

    ParameterFloatPos cutoff{this, "Cutoff", {.init = 0.5f}};
    ParameterFloatPos reso{this, "Reso", {.init = 0.0f}};
};

TEST(TextBlock, OlderVersionsGoThroughTheGroupsConverter)
{
    RenamedGroup old;
    ASSERT_TRUE(readText(old, "*** Filter ***\nFreq=0.25\nResonance=0.5\n", 2));
    EXPECT_FLOAT_EQ(old.cutoff.getValue(), 0.25f);
    EXPECT_FLOAT_EQ(old.reso.getValue(), 0.25f);

    RenamedGroup current;
    // From version 3 on nothing is renamed, so Freq is an unknown name and cannot overwrite
    // Cutoff.
    ASSERT_TRUE(readText(current, "*** Filter ***\nFreq=0.25\nCutoff=0.75\n", 3));
    EXPECT_FLOAT_EQ(current.cutoff.getValue(), 0.75f);
}

TEST(GroupParamT, CountsNumbersAndFindsTheSubtreesParameters)
{
    VoiceRoot v;
    EXPECT_EQ(v.getParamCount(), 8);
    EXPECT_EQ(v.mods.getParamCount(), 2);
    // Indices run through the tree in text order from 100, and the result is the next free one, so
    // a following tree could start at 108. getParamAt counts from 0 in the same order: 5 is the
    // parameter with host index 105.
    EXPECT_EQ(v.assignHostIndices(100), 108);
    EXPECT_EQ(v.volume.getHostIndex(), 100);
    EXPECT_EQ(v.mods.inner.wave.getHostIndex(), 105);
    EXPECT_EQ(v.oscB.wave.getHostIndex(), 107);
    EXPECT_EQ(v.getParamAt(5), &v.mods.inner.wave);
    EXPECT_EQ(v.getParamAt(8), nullptr);
    EXPECT_EQ(v.findGroup("Osc B"), &v.oscB);
    EXPECT_EQ(v.oscB.findParam("Wave"), &v.oscB.wave);
}

TEST(GroupParamT, LocksResetsAndRevertsWholeSubtrees)
{
    VoiceRoot v;
    v.oscA.setLockedAll(true);
    EXPECT_TRUE(v.oscA.isMostlyLocked());
    v.oscA.wave.setLocked(false, false);
    EXPECT_FALSE(v.oscA.isMostlyLocked());  // 1 of 2 is not more than half

    v.oscB.level.setNormalised(0.9f, &s_edit);
    // A user edit goes past the lock, while the host's reset below does not.
    v.oscA.level.setNormalised(0.9f, &s_edit);
    const ParamChangeContext host = ParamChangeContext::host(false);
    v.resetAll(ParameterBase::ResetKind::Zero, &host);
    EXPECT_FLOAT_EQ(v.oscB.level.getValue(), 0.0f);
    EXPECT_FLOAT_EQ(v.oscA.level.getValue(), 0.9f);  // locked
    // Reverting as a user edit reaches the locked level too and brings back the initial values,
    // 0.5 and 0.8.
    v.revertAll(&s_edit);
    EXPECT_FLOAT_EQ(v.oscA.level.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(v.volume.getValue(), 0.8f);
}

}  // namespace
