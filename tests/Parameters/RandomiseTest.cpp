/*
 * Checks how parameters take random values, mostly with scripted draws so that the expected
 * numbers can be worked out by hand. A RandomSource holds the generator, probability, amount and
 * change limit, plus one-shot settings used up by the next decision or draw. A parameter's
 * randomise asks it whether to change and turns a draw into a value, while the context passed
 * along settles scope and locks. Later tests widen this to a block, a group and a mouse click.
 */
#include "ParamTestSupport.h"

#include "Parameters/ControlRandomise.h"
#include "Parameters/GroupedParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/RootGroupParam.h"
#include "Parameters/SourceSelector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include "common/ChangeContexts.h"

namespace {

using Reason = ParamChangeContext::Reason;
using Scope = ParamChangeContext::Scope;


// The last constructor argument is the change limit, here 2. A probability of 1 is decided without
// asking the generator, so gen.next stays 0.
TEST(RandomSource, CertaintyTakesNoDrawAndTheLimitStopsFurtherChanges)
{
    ScriptedGenerator gen{{0.3f}};
    RandomSource source(gen.fn(), 1.0f, 1.0f, 2);
    EXPECT_TRUE(source.shouldRandomise());
    EXPECT_EQ(gen.next, 0u);

    source.count = 2;  // the limit is reached
    gen.draws = {0.0f};
    EXPECT_FALSE(source.shouldRandomise());  // even a draw of exactly 0 does not pass
    // A one-shot override applies to exactly one decision, even past the limit.
    source.probabilityOverride = 1.0f;
    EXPECT_TRUE(source.shouldRandomise());
    EXPECT_FALSE(source.shouldRandomise());
}

TEST(RandomSource, ASkippedParameterDropsPendingShaping)
{
    // The draw of 0.9 is not below the probability of 0.5, so the parameter is skipped. Overrides
    // meant for it must go too, or they would shape the next parameter instead.
    ScriptedGenerator gen{{0.9f}};
    RandomSource source(gen.fn(), 0.5f, 1.0f, RandomSource::s_noLimit);
    source.amountOverride = 0.2f;
    source.shapeMode = RandomSource::Shape::FoldedNormal;
    EXPECT_FALSE(source.shouldRandomise());
    EXPECT_EQ(source.amountOverride, -1.0f);
    EXPECT_EQ(source.shapeMode, RandomSource::Shape::Plain);
    EXPECT_EQ(source.takeAmount(), 1.0f);
}

TEST(RandomSource, ShapedDrawsFoldTheNormalDrawOnce)
{
    // 0.25 folds to 0.5 and squares back to 0.25, so both draws give the same number. Only the
    // normalDraws count shows that the second one was plain.
    ScriptedGenerator gen{{0.25f}};
    RandomSource source(gen.fn(), 1.0f, 1.0f, RandomSource::s_noLimit);
    source.shapeMode = RandomSource::Shape::FoldedNormalSquared;
    EXPECT_FLOAT_EQ(source.draw(), 0.25f);  // |2 * 0.25 - 1|^2
    EXPECT_EQ(gen.normalDraws, 1);
    EXPECT_FLOAT_EQ(source.draw(), 0.25f);  // plain again
    EXPECT_EQ(gen.normalDraws, 1);
    gen.draws = {1.0f};
    EXPECT_EQ(source.randomIndex(5), 4);  // never n, even for a draw of 1
}

TEST(RandomSource, StandardGeneratorIsUniformAndNormal)
{
    // Argument 0 asks for a uniform draw, 1 for a normal draw centred on 0.5 with a deviation of
    // 1/6. Over 20000 draws the uniform mean has a standard error of about 0.002, well inside the
    // tolerance of 0.01.
    double sum = 0.0, sumNormal = 0.0, sumSq = 0.0;
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) {
        const float u = RandomSource::standardGenerator(0);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        sum += u;
        const float g = RandomSource::standardGenerator(1);
        sumNormal += g;
        sumSq += (g - 0.5) * (g - 0.5);
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);
    EXPECT_NEAR(sumNormal / n, 0.5, 0.01);
    EXPECT_NEAR(std::sqrt(sumSq / n), 1.0 / 6.0, 0.01);
}

TEST(RandomSource, ThreadsDrawFromEnginesOfTheirOwn)
{
    std::uint32_t other = 0;
    std::thread t([&other] {
        for (int i = 0; i < 1000; ++i)
            other ^= randomEngine32()() ^ static_cast<std::uint32_t>(randomU64());
    });
    std::uint32_t mine = 0;
    for (int i = 0; i < 1000; ++i)
        mine ^= randomEngine32()() ^ static_cast<std::uint32_t>(randomU64());
    t.join();
    EXPECT_NE(mine, other);
}

TEST(FloatRandomise, TheWindowIsShiftedNotShrunkAtTheEnds)
{
    struct Case {
        float position;
        float lo;
        float hi;
    };
    for (const Case& c : {Case{0.1f, 0.0f, 0.5f}, Case{0.9f, 0.5f, 1.0f}, Case{0.5f, 0.25f, 0.75f}}) {
        ParameterFloatPos p(nullptr, "P", {.init = c.position});
        for (float d : {0.0f, 0.5f, 0.999f}) {
            // Each draw moves the parameter, and the window follows its position, so the start is
            // restored first.
            p.setNormalised(c.position, &s_edit);
            ScriptedGenerator gen{{d}};
            RandomSource source(gen.fn(), 1.0f, 0.5f, RandomSource::s_noLimit);
            p.randomise(source, &s_edit);
            EXPECT_NEAR(p.getValue(), c.lo + (c.hi - c.lo) * d, 1e-6f) << c.position << " " << d;
            EXPECT_EQ(source.count, 1u);
        }
    }
}

TEST(FloatRandomise, SkewedValuesAreUniformInValue)
{
    // With a skew of 3 the position 0.5 stands for 8 * 0.5^3 = 1. The draw is applied to the value
    // range instead, so 0.5 gives 4.
    ParameterFloatPos p(nullptr, "P", {.init = 0.0f, .min = 0.0f, .max = 8.0f, .skew = 3.0f});
    ScriptedGenerator gen{{0.5f}};
    RandomSource source(gen.fn(), 1.0f, 1.0f, RandomSource::s_noLimit);
    p.randomise(source, &s_edit);
    EXPECT_NEAR(p.getValue(), 4.0f, 1e-5f);
}

TEST(ChoiceRandomise, SelectorsCanSkipTheirNoneEntryOnce)
{
    std::int8_t v = 5;
    SourceListParam sel(nullptr, "Src", SourceListParam::s_list9, 5, {&v});
    ScriptedGenerator gen{{0.0f}};
    RandomSource source(gen.fn(), 1.0f, 1.0f, RandomSource::s_noLimit);
    // Position 0 is "None" with the value -1. The flag leaves it out of one draw, so a draw of 0
    // gives position 1; the second call can reach -1 again.
    source.skipFirstChoice = true;
    sel.randomise(source, &s_edit);
    EXPECT_EQ(v, 5);  // position 1, not "None"
    EXPECT_FALSE(source.skipFirstChoice);
    sel.randomise(source, &s_edit);
    EXPECT_EQ(v, -1);

    Choice5Param c(nullptr, "C", {.init = 0});
    gen.draws = {0.99f};
    c.randomise(source, &s_edit);
    EXPECT_EQ(c.getValue(), 4);
}

// Two blocks of grouped parameters: block 0 is the group itself, block 1 the two "Env"
// parameters.
class BlockGroup : public RootGroupParam {
public:
    // The order matters: getBlock picks envA and envB by their places 2 and 3 in this list.
    BlockGroup() : RootGroupParam(nullptr, "Blocks", {&a, &b, &envA, &envB}) {}

    ParamBlock* getBlock(std::uint16_t index) override
    {
        if (index == 1) {
            envBlock.assign(std::span<ParameterBase* const>(getParams()).subspan(2, 2));
            return &envBlock;
        }
        return this;
    }

    GroupedParamT<ParameterFloatPos> a{0, this, "A", FloatParamSpec{.init = 0.5f}};
    GroupedParamT<ParameterFloatPos> b{0, this, "B", FloatParamSpec{.init = 0.5f}};
    GroupedParamT<ParameterFloatPos> envA{1, this, "EnvA", FloatParamSpec{.init = 0.5f}};
    GroupedParamT<ParameterFloatPos> envB{1, this, "EnvB", FloatParamSpec{.init = 0.5f}};
    ParamRangeBlock envBlock;
};

TEST(GroupedParam, ABlockResetReachesLockedParametersForUserEdits)
{
    BlockGroup g;
    ParamChangeContext c = s_edit;
    for (ParameterBase* p : g.getParams())
        p->setNormalised(0.9f, &c);
    g.envB.setLocked(true, false);
    g.envA.setLocked(true, false);  // its own lock is not consulted either

    // Widened only after the single edits above, so that the reset through envA covers block 1 and
    // leaves a alone.
    c.scope = Scope::WholeBlock;
    g.envA.reset(ParameterBase::ResetKind::Zero, &c);
    EXPECT_FLOAT_EQ(g.envA.getValue(), 0.0f);
    EXPECT_FLOAT_EQ(g.envB.getValue(), 0.0f);
    EXPECT_FLOAT_EQ(g.a.getValue(), 0.9f);

    // A host-originated block reset keeps the locks.
    g.envA.setNormalised(0.9f, &s_edit);
    g.envB.setNormalised(0.9f, &s_edit);
    ParamChangeContext host = ParamChangeContext::host(false);
    host.scope = Scope::WholeBlock;
    g.a.reset(ParameterBase::ResetKind::Zero, &host);
    EXPECT_FLOAT_EQ(g.a.getValue(), 0.0f);
    EXPECT_FLOAT_EQ(g.b.getValue(), 0.0f);
    EXPECT_FLOAT_EQ(g.envB.getValue(), 0.9f);
}

TEST(GroupedParam, BlockRandomiseAndLockHandOffToTheBlock)
{
    BlockGroup g;
    RecordingListener listener;
    g.envB.addListener(&listener);
    ScriptedGenerator gen{{0.0f}};
    RandomSource source(gen.fn(), 1.0f, 1.0f, RandomSource::s_noLimit);
    ParamChangeContext c = ParamChangeContext::host(false);
    c.scope = Scope::WholeBlock;
    g.envA.randomise(source, &c);
    EXPECT_FLOAT_EQ(g.envA.getValue(), 0.0f);
    EXPECT_FLOAT_EQ(g.envB.getValue(), 0.0f);
    EXPECT_FLOAT_EQ(g.a.getValue(), 0.5f);
    EXPECT_EQ(source.count, 2u);
    ASSERT_EQ(listener.contexts.size(), 1u);
    EXPECT_EQ(listener.contexts[0].scope, Scope::InGroupOperation);
    EXPECT_TRUE(listener.contexts[0].bAsync);  // a host origin posts

    // The second argument passes the lock on to the rest of the block, so envA is locked too while
    // a, in block 0, is not.
    g.envB.setLocked(true, true);
    EXPECT_TRUE(g.envA.isLocked());
    EXPECT_FALSE(g.a.isLocked());
    // listener is destroyed before g, so envB must let go of it first.
    g.envB.removeListener(&listener);
}

TEST(GroupedParam, RandomisationIsReproducibleWithASeededGenerator)
{
    BlockGroup first, second;
    // A new seeded generator for each group restarts the same sequence; sharing one source would
    // give the second group later draws.
    for (BlockGroup* g : {&first, &second}) {
        RandomSource source(seededGenerator(1234), 0.7f, 0.6f, RandomSource::s_noLimit);
        const ParamChangeContext c = ParamChangeContext::partRandomise(false, false);
        g->randomiseAll(source, &c);
    }
    // Two untouched groups would also be equal, so at least one position must have left its
    // initial 0.5.
    bool bAnyChanged = false;
    for (std::size_t i = 0; i < first.getParams().size(); ++i) {
        EXPECT_EQ(first.getParams()[i]->getNormValue(), second.getParams()[i]->getNormValue());
        bAnyChanged |= first.getParams()[i]->getNormValue() != 0.5f;
    }
    EXPECT_TRUE(bAnyChanged);
}

TEST(ControlRandomise, MiddleClickContextsFollowTheModifierKeys)
{
    struct Case {
        ModifierKeys keys;
        bool bMulti;
        Scope scope;
        bool bIgnoreLock;
    };
    // Alt selects the whole block and wins over Ctrl, and Shift passes over locks. The plain click
    // is the exception that ignores the lock without Shift.
    for (const Case& c : {Case{{}, false, Scope::Single, true}, Case{{.bAlt = true}, false, Scope::WholeBlock, false},
                          Case{{.bShift = true, .bAlt = true}, false, Scope::WholeBlock, true},
                          Case{{.bCtrl = true}, true, Scope::EachOfMultiGroup, false},
                          Case{{.bShift = true, .bCtrl = true}, true, Scope::EachOfMultiGroup, true},
                          Case{{.bCtrl = true, .bAlt = true}, true, Scope::WholeBlock, false}}) {
        const ParamChangeContext ctx = ControlRandomise::makeContext(c.keys, c.bMulti);
        EXPECT_EQ(ctx.scope, c.scope);
        EXPECT_EQ(ctx.bIgnoreLock, c.bIgnoreLock);
        EXPECT_EQ(ctx.origin, ParamChangeContext::Origin::Editor);
        EXPECT_EQ(ctx.reason, Reason::UserEdit);
    }
    EXPECT_EQ(ControlRandomise::makeSource({}).probability, 1.0f);
    EXPECT_EQ(ControlRandomise::makeSource({.bAlt = true}).probability, 0.5f);
    EXPECT_EQ(ControlRandomise::makeSource({}).amount, 0.5f);

    // A middle click on a locked parameter passes over the lock.
    ParameterFloatPos p(nullptr, "P", {.init = 0.5f});
    p.setLocked(true, false);
    // These draws are not scripted and could land on 0.5 again, so up to 20 tries are made, ending
    // at the first change.
    for (int i = 0; i < 20 && p.getValue() == 0.5f; ++i)
        ControlRandomise::randomise(p, {});
    EXPECT_NE(p.getValue(), 0.5f);
}

}  // namespace
