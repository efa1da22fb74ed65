/*
 * Checks AlgRenderer without rendering any audio: the per-build kernel tables, the kernels and
 * gain bound to an algorithm, and the step settings derived from a PartData. Each renderer is
 * built on a local PartData that it keeps reading through pointers, so the part has to outlive it.
 * Comparisons are exact, floats included.
 */
#include "render/algorithm/AlgRenderer.h"

#include "records/PartData.h"
#include "AlgIdOf.h"

#include <gtest/gtest.h>

#include <set>

using Synth::AlgID;
using Synth::AlgRenderer;

namespace {

TEST(AlgRenderer, EveryBuildHasADistinctKernelForEveryAlgorithm)
{
    // One set spans all three builds, so a kernel repeated in another build or under another
    // algorithm makes the insert fail.
    std::set<const void*> seen;
    for (int a = 0; a < AlgID::s_algorithmCount; ++a) {
        for (const void* p : {reinterpret_cast<const void*>(Synth::s_algKernelsSSE[a]),
                              reinterpret_cast<const void*>(Synth::s_algKernelsAVX[a]),
                              reinterpret_cast<const void*>(Synth::s_algKernelsAVX2[a])}) {
            ASSERT_NE(p, nullptr) << a;
            EXPECT_TRUE(seen.insert(p).second) << a;
        }
    }
}

TEST(AlgRenderer, BindsTheKernelsAndGainOfItsAlgorithm)
{
    Synth::PartData part;
    const AlgRenderer none(part.operators, &part, alg(-1));
    EXPECT_EQ(none.getAlgorithm(), alg(-1));
    EXPECT_EQ(none.getKernelSSE(), nullptr);
    EXPECT_EQ(none.getKernelAVX(), nullptr);
    EXPECT_EQ(none.getKernelAVX2(), nullptr);
    EXPECT_EQ(none.getGain(), 0.0f);

    AlgRenderer renderer(part.operators, &part, alg(16));
    EXPECT_EQ(renderer.getKernelSSE(), Synth::s_algKernelsSSE[16]);
    EXPECT_EQ(renderer.getKernelAVX(), Synth::s_algKernelsAVX[16]);
    EXPECT_EQ(renderer.getKernelAVX2(), Synth::s_algKernelsAVX2[16]);
    EXPECT_EQ(renderer.getGain(), 1.0f / 3.0f);

    // The same algorithm with another variant changes nothing, not even the variant.
    renderer.setAlgorithm(alg(16, 4));
    EXPECT_EQ(renderer.getAlgorithm(), alg(16));

    // A change of algorithm takes the new variant along with the kernels and gain, unlike the call
    // above.
    renderer.setAlgorithm(alg(38, 2));
    EXPECT_EQ(renderer.getAlgorithm(), alg(38, 2));
    EXPECT_EQ(renderer.getKernelAVX2(), Synth::s_algKernelsAVX2[38]);
    EXPECT_EQ(renderer.getGain(), 1.0f / 6.0f);
    renderer.setAlgorithm(alg(0));
    EXPECT_EQ(renderer.getGain(), 1.0f);
}

TEST(AlgRenderer, StepSettingsComeFromThePartRecords)
{
    Synth::PartData part;
    // Built before the records are edited: the values expected below appear only if
    // readStepSettings reads the part at call time.
    const AlgRenderer renderer(part.operators, &part, alg(0));
    part.operators[0].wave = 0x70;
    part.operators[3].fbInOp = 0;    // operator 4 feeds back from operator 1
    part.operators[1].fbInOp = 200;  // beyond the six operators: operator 6
    part.outputBitDepth = 8;
    Synth::OperatorStepSettings settings{};
    renderer.readStepSettings(settings);
    EXPECT_EQ(settings.wave[0], 0x70);
    EXPECT_EQ(settings.wave[1], 0);
    // Operator 1 is its own source here and gets scale 4.5; operators 4 and 2 read another
    // operator and get 1.5.
    EXPECT_EQ(settings.feedbackSource[0], 0);
    EXPECT_EQ(settings.feedbackScale[0], 4.5f);
    EXPECT_EQ(settings.feedbackSource[3], 0);
    EXPECT_EQ(settings.feedbackScale[3], 1.5f);
    EXPECT_EQ(settings.feedbackSource[1], 5);
    EXPECT_EQ(settings.feedbackScale[1], 1.5f);
    EXPECT_EQ(settings.bReducePhase, 1);
    EXPECT_EQ(settings.phaseMask, 0xFFFF0000u);  // sign, exponent and 7 mantissa bits

    // 24 bits and anything above: no reduction; nothing below 1 bit.
    for (int bits : {24, 25, 255}) {
        part.outputBitDepth = static_cast<std::uint8_t>(bits);
        renderer.readStepSettings(settings);
        EXPECT_EQ(settings.bReducePhase, 0) << bits;
    }
    // 0 counts as 1 bit. A depth of n keeps n - 1 mantissa bits, so 8 keeps 7, 24 keeps all 23,
    // and 1 keeps none, leaving sign and exponent: 0xFF800000.
    part.outputBitDepth = 0;
    renderer.readStepSettings(settings);
    EXPECT_EQ(settings.phaseMask, 0xFF800000u);
}

}  // namespace
