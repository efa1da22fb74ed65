// A panel's watch on a part's parameters, on real parts: rebinding moves the one listener, leaves
// none on the old part (which may then be deleted), and the watch's end takes it off.
#include "editor/logic/ParamWatch.h"

#include "Effects/FxReverbParams.h"
#include "Parameters/ParamGroupListener.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class CountingListener : public ParamGroupListener
{
public:
    int changes = 0;
    Kind getKind() const override { return Kind::EditorWindow; }
    void onParamChanged(ParameterBase*, const ParamChangeContext*) override { ++changes; }
};

class ParamWatchTest : public ::testing::Test
{
protected:
    ParamWatchTest()
    {
        synth.addPart(first.get());
        synth.addPart(&second);
    }
    static Synth::OperatorParams& op(Synth::PartParams& part, int i)
    {
        return *part.getOperators()[static_cast<std::size_t>(i)];
    }
    std::size_t listenersOn(GroupParamT& group, const ParameterBase& p) const
    {
        const auto all = group.getParamListeners(&p);
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), &listener));
    }

    const ParamChangeContext quiet{};
    CountingListener listener;
    FxReverbParams reverb{&synth};
    Synth::SynthParams synth{reverb};
    std::unique_ptr<Synth::DetachedPartParams> first = std::make_unique<Synth::DetachedPartParams>(&synth);
    Synth::DetachedPartParams second{&synth};
};

}  // namespace

TEST_F(ParamWatchTest, RebindingMovesTheOneListenerAndLeavesNoneBehind)
{
    Editor::ParamWatch watch(listener);
    Synth::OperatorParams& a = op(*first, 2);
    Synth::OperatorParams& b = op(second, 2);

    watch.watch(&a, {&a.on});
    watch.watch(&a, {&a.on});  // the same binding again adds nothing
    EXPECT_EQ(listenersOn(a, a.on), 1u);
    a.on.setNormalised(0.0f, &quiet);
    EXPECT_EQ(listener.changes, 1);

    watch.watch(&b, {&b.on, &b.amplitude});
    EXPECT_EQ(listenersOn(a, a.on), 0u);
    EXPECT_EQ(listenersOn(b, b.on), 1u);
    EXPECT_EQ(listenersOn(b, b.amplitude), 1u);

    // The first part goes; changes there reach nobody, and the watch still moves freely.
    first.reset();
    b.on.setNormalised(0.0f, &quiet);
    EXPECT_EQ(listener.changes, 2);
    watch.watch(&op(second, 4), {&op(second, 4).on});
    EXPECT_EQ(listenersOn(b, b.on), 0u);
    EXPECT_EQ(listenersOn(b, b.amplitude), 0u);
}

TEST_F(ParamWatchTest, TheWatchsEndTakesTheListenerOff)
{
    Synth::OperatorParams& b = op(second, 0);
    {
        Editor::ParamWatch watch(listener);
        watch.watch(&b, {&b.on});
        ASSERT_EQ(listenersOn(b, b.on), 1u);
    }
    EXPECT_EQ(listenersOn(b, b.on), 0u);
    Editor::ParamWatch none(listener);
    none.watch(nullptr, {});
    EXPECT_EQ(none.group(), nullptr);
}
