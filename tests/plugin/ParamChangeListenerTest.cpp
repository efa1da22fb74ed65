/*
 * Changes one parameter as an editor, a host or a load would, and checks the exact sequence of
 * calls that the host bridge makes from it. The fixture registers the bridge as the parameter's
 * listener, and the bridge's host callback appends text to a list shared by the whole process.
 * That list has to be emptied before each comparison that should start from nothing.
 */
#include "plugin/ParamChangeListener.h"

#include "Parameters/ParameterFloatPos.h"
#include "Parameters/RootGroupParam.h"
#include "RecordingHostBridge.h"
#include "platform/vst/AudioEffectX.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bridge = RecordingHostBridge;

class Root : public RootGroupParam
{
public:
    // The base class is constructed before `level` and so gets the address of a member not built
    // yet; the indices are assigned in the body, when it exists. Numbering from 6 gives `level`
    // the 6 seen in the expected calls.
    Root() : RootGroupParam(nullptr, "Synth", {&level}) { assignHostIndices(6); }
    ParameterFloatPos level{this, "Level", {.init = 0.5f, .min = 0.0f, .max = 1.0f}};
};

class ParamChangeListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recordedHostCalls().clear();
        root.level.addListener(&bridge);
    }
    void TearDown() override { root.level.removeListener(&bridge); }

    void edit(float value, ParamChangeContext::Gesture g)
    {
        const ParamChangeContext context = ParamChangeContext::editorEdit(g);
        root.level.setNormalised(value, &context);
    }

    // Declared before `root` and therefore destroyed after it, so the listener outlives the
    // parameter it was attached to.
    Bridge bridge;
    Root root;
};

}  // namespace

TEST_F(ParamChangeListenerTest, ADragSendsBeginValuesAndEnd)
{
    using G = ParamChangeContext::Gesture;
    edit(0.1f, G::Begin);
    edit(0.2f, G::Continue);
    edit(0.3f, G::Continue);
    edit(0.4f, G::End);
    EXPECT_EQ(recordedHostCalls(), (std::vector<std::string>{"begin 6", "automate 6 0.10", "automate 6 0.20",
                                                             "automate 6 0.30", "automate 6 0.40", "end 6"}));
}

TEST_F(ParamChangeListenerTest, ASingleEditSendsAllThree)
{
    edit(0.75f, ParamChangeContext::Gesture::Single);
    EXPECT_EQ(recordedHostCalls(), (std::vector<std::string>{"begin 6", "automate 6 0.75", "end 6"}));
}

TEST_F(ParamChangeListenerTest, OnlyEditorChangesReachTheHost)
{
    // Both sets really change the value, from 0.5 to 0.9 and then to 0.2, so the empty record is
    // due to their origin.
    root.level.setNormalisedFromHost(0.9f, false);
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, true);
    root.level.setNormalised(0.2f, &load);
    EXPECT_TRUE(recordedHostCalls().empty());
    EXPECT_EQ(bridge.getKind(), ParamGroupListener::Kind::HostBridge);
}

TEST_F(ParamChangeListenerTest, TheEditorsCloseEndsEveryOpenGesture)
{
    using G = ParamChangeContext::Gesture;
    edit(0.1f, G::Begin);
    edit(0.2f, G::Continue);
    bridge.endOpenGestures();
    // The cut drag's own end comes late, if at all: its value alone reaches the host.
    edit(0.3f, G::End);
    // The late end opened nothing, so this second close adds no call.
    bridge.endOpenGestures();
    EXPECT_EQ(recordedHostCalls(), (std::vector<std::string>{"begin 6", "automate 6 0.10", "automate 6 0.20",
                                                             "end 6", "automate 6 0.30"}));
    // A drag that goes on after the close begins again, and ends once.
    recordedHostCalls().clear();
    edit(0.4f, G::Begin);
    bridge.endOpenGestures();
    // With no gesture open after the close, this value first sends a new begin.
    edit(0.5f, G::Continue);
    edit(0.6f, G::End);
    EXPECT_EQ(recordedHostCalls(), (std::vector<std::string>{"begin 6", "automate 6 0.40", "end 6", "begin 6",
                                                             "automate 6 0.50", "automate 6 0.60", "end 6"}));
}

TEST_F(ParamChangeListenerTest, ValuesALoadSetsOnTheEditorsSideAskForADisplayUpdateAndNoGesture)
{
    using O = ParamChangeContext::Origin;
    // A patch read in, and a part applied from a part stream as the init patch mutes its added parts.
    ParamChangeContext initPatchMute = ParamChangeContext::partStream(O::Editor, false);
    initPatchMute.scope = ParamChangeContext::Scope::Single;
    // Each pass crosses 0.5 so that the value changes: 0.5 goes to 0.75, then 0.75 to 0.25.
    for (const ParamChangeContext& context :
         {ParamChangeContext::load(O::Editor, false, true), initPatchMute})
        root.level.setNormalised(root.level.getNormValue() > 0.5f ? 0.25f : 0.75f, &context);
    EXPECT_EQ(recordedHostCalls(), (std::vector<std::string>{"display", "display"}));
}
