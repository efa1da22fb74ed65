// The envelope drag and drop's decisions as tables (the effect each target answers, the cursor
// for each answer, the blocks a drop accepts), and the drop's copy on a real part: the envelope
// alone or with its keyboard scaling, locks kept unless Shift is held, nothing from the target
// itself or from outside the part.
#include "editor/EditorTestPart.h"
#include "editor/RecordingGroupListener.h"

#include "editor/logic/envelope/EnvelopeDrop.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Editor::EnvelopeDropKind;

// Four bytes is the one size a drop accepts, so tests pass another size only to see the block
// refused.
std::vector<std::uint8_t> block(std::int32_t index, std::size_t size = 4)
{
    return editortest::dragBlock(index, size);
}

// GoogleTest builds a new fixture for each test, so locks and copied values never carry over from
// one test to the next. Operator 2 is the source throughout.
class EnvelopeDropCopy : public ::testing::Test, protected editortest::EditorTestPart
{
protected:
    EnvelopeDropCopy()
    {
        // Three different values mark the source, so a check on a target tells which parameter
        // arrived. The EXPECT_NE checks further down rely on the targets not starting at these
        // values.
        Synth::EnvelopeGroup& from = env(2);
        from.attackTime.setNormalised(0.7f, &quiet);
        from.sustainLevel.setNormalised(0.3f, &quiet);
        from.getKeyAmpScale().left.setNormalised(0.9f, &quiet);
    }
    // The index goes straight to the container. 0 to 5 are the operators and 6 is the modulation
    // envelope.
    Synth::EnvelopeGroup& env(int op) { return *part.getEnvelopes()[static_cast<std::size_t>(op)]; }

    // The constructor body already uses this context. That works because default member
    // initialisers run before the body, wherever the member is declared.
    const ParamChangeContext quiet{};
};

}  // namespace

TEST(EnvelopeDrop, EachTargetAnswersItsEffectAndTheDragShowsItsCursor)
{
    EXPECT_EQ(Editor::envelopeDropEffect(EnvelopeDropKind::Envelope), Editor::s_dropCopy);
    EXPECT_EQ(Editor::envelopeDropEffect(EnvelopeDropKind::EnvelopeAndScaling), Editor::s_dropMove);
    EXPECT_EQ(Editor::envelopeDropEffect(EnvelopeDropKind::Operator), Editor::s_dropLink);
    // The effect must match exactly: copy and move together get 206, the same cursor as no effect
    // at all. Traced from the target, an envelope with scaling answers move and so shows 205.
    const std::pair<std::uint32_t, int> cursors[] = {{Editor::s_dropCopy, 203},
                                                     {Editor::s_dropMove, 205},
                                                     {Editor::s_dropLink, 204},
                                                     {Editor::s_dropNone, 206},
                                                     {Editor::s_dropCopy | Editor::s_dropMove, 206},
                                                     {0x80000000u, 206}};
    for (const auto& [effect, cursor] : cursors)
        EXPECT_EQ(Editor::envelopeDragCursor(effect), cursor) << effect;
}

TEST(EnvelopeDrop, OnlyAFourByteBlockNamingAnOperatorOfThePartIsAccepted)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        int index;
    };
    // Index 6 is refused although the part has an envelope there, since it belongs to no operator.
    // The blocks of 3, 8 and 16 bytes name the valid operator 3, so their size alone rules them
    // out.
    const Case cases[] = {
        {block(0), 0},           {block(3), 3},     {block(5), 5},     {block(6), -1},     {block(-1), -1},
        {block(0x7FFFFFFF), -1}, {block(3, 3), -1}, {block(3, 8), -1}, {block(3, 16), -1}, {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::droppedOperatorIndex(c.bytes), c.index) << c.bytes.size() << " bytes";
}

TEST_F(EnvelopeDropCopy, OntoAGraphTheEnvelopeAloneIsCopiedAndLocksHoldWithoutShift)
{
    env(0).sustainLevel.setLocked(true, false);
    RecordingGroupListener recorder;
    // The recorder listens to the attack alone, so one copy must give exactly one entry. It is a
    // local that the part outlives, so it has to be removed before the test ends.
    env(0).attackTime.addListener(&recorder);
    Editor::copyDroppedEnvelope(env(0), EnvelopeDropKind::Envelope, 2, false);
    env(0).attackTime.removeListener(&recorder);

    EXPECT_FLOAT_EQ(env(0).attackTime.getNormValue(), 0.7f);
    EXPECT_NE(env(0).sustainLevel.getNormValue(), 0.3f);           // locked
    EXPECT_NE(env(0).getKeyAmpScale().left.getNormValue(), 0.9f);  // the scaling stays
    // ASSERT stops the test here if nothing was recorded, as contexts[0] would then read past the
    // end of an empty vector.
    ASSERT_EQ(recorder.contexts.size(), 1u);
    EXPECT_EQ(recorder.contexts[0].reason, ParamChangeContext::Reason::EnvelopeGraphEdit);
    EXPECT_EQ(recorder.contexts[0].scope, ParamChangeContext::Scope::InGroupOperation);
    EXPECT_EQ(recorder.contexts[0].origin, ParamChangeContext::Origin::Editor);

    Editor::copyDroppedEnvelope(env(0), EnvelopeDropKind::Envelope, 2, true);
    EXPECT_FLOAT_EQ(env(0).sustainLevel.getNormValue(), 0.3f);  // Shift overwrites locks
}

TEST_F(EnvelopeDropCopy, OntoAPanelTheScalingComesTooAsAnEditOfTheEnvelopesPoints)
{
    RecordingGroupListener recorder;
    // Listening on a scaling parameter shows both that the drop writes it and under which scope.
    env(4).getKeyAmpScale().left.addListener(&recorder);
    Editor::copyDroppedEnvelope(env(4), EnvelopeDropKind::EnvelopeAndScaling, 2, false);
    env(4).getKeyAmpScale().left.removeListener(&recorder);
    EXPECT_FLOAT_EQ(env(4).attackTime.getNormValue(), 0.7f);
    EXPECT_FLOAT_EQ(env(4).getKeyAmpScale().left.getNormValue(), 0.9f);
    ASSERT_EQ(recorder.contexts.size(), 1u);
    // The scope differs from the InGroupOperation that a drop of the envelope alone reports.
    EXPECT_EQ(recorder.contexts[0].scope, ParamChangeContext::Scope::EnvelopePoints);
}

TEST_F(EnvelopeDropCopy, ADropFromItselfOutsideThePartOrOfAWholeOperatorChangesNothing)
{
    const float before = env(2).attackTime.getNormValue();
    const float other = env(1).attackTime.getNormValue();
    Editor::copyDroppedEnvelope(env(2), EnvelopeDropKind::EnvelopeAndScaling, 2, true);
    EXPECT_FLOAT_EQ(env(2).attackTime.getNormValue(), before);
    // -1 is what droppedOperatorIndex returns for a refused block, so the copy has to take it
    // without harm. 6 is the first index past the operators.
    for (int index : {-1, 6, 1000})
        Editor::copyDroppedEnvelope(env(1), EnvelopeDropKind::Envelope, index, true);
    // The source index is valid here, so the kind alone makes this do nothing.
    Editor::copyDroppedEnvelope(env(1), EnvelopeDropKind::Operator, 2, true);
    Editor::copyDroppedEnvelope(env(6), EnvelopeDropKind::Envelope, 2, true);  // the modulation envelope
    // One comparison covers the three bad indices and the Operator drop, since all four aimed at
    // envelope 1.
    EXPECT_FLOAT_EQ(env(1).attackTime.getNormValue(), other);
    EXPECT_NE(env(6).attackTime.getNormValue(), 0.7f);
}
