// Every table built at module load lives here, with the one initialiser that builds them all in a
// defined order. Keeping the storage and the initialiser in one file also means that any program
// that reads a table links this file, and with it the initialiser.

#include "render/StartupTables.h"

#include "DSP/FirDesign.h"
#include "common/Assert.h"
#include "render/KeyboardTables.h"
#include "render/envelope/EnvelopeSegment.h"
#include "render/smoothing/LfoSmoothingTables.h"

#include <algorithm>
#include <vector>

namespace Synth {

namespace {

alignas(32) float s_curveLogCoefStorage[18];
alignas(32) float s_curveExpRecipStorage[18];

alignas(32) float s_smooth8[8];
alignas(32) float s_smooth16[16];
alignas(32) float s_smooth32[32];
alignas(32) float s_smooth64[64];
alignas(32) float s_smooth128[128];
alignas(32) float s_smooth256[256];

alignas(32) float s_fade1[96];
alignas(32) float s_fade2[192];
alignas(32) float s_fade3[288];
alignas(32) float s_fade4[384];

alignas(32) float s_edge1[128];
alignas(32) float s_edge2[256];
alignas(32) float s_edge3[384];
alignas(32) float s_edge4[512];

alignas(32) float s_keyLinStorage[128];
alignas(32) float s_keyExpStorage[128];

// Writable views of the storage, in the order of the public tables.
float* const s_smoothStorage[6] = {s_smooth8, s_smooth16, s_smooth32, s_smooth64, s_smooth128, s_smooth256};
float* const s_fadeStorage[5] = {nullptr, s_fade1, s_fade2, s_fade3, s_fade4};
float* const s_edgeStorage[5] = {nullptr, s_edge1, s_edge2, s_edge3, s_edge4};

constexpr float s_smoothCutoff = 0.01f;  // the float 0x3C23D70A
constexpr float s_edgeCutoff = 0.001f;   // the float 0x3A83126F
constexpr float s_edgeScale = 2.0f;

// A smooth step of `length` floats: the running sum of a kernel of length - 1 taps, from 0 to 1.
void buildSmoothStep(float* pDest, int length)
{
    const std::vector<float> step = designSmoothStep(length - 1, s_smoothCutoff);
    SOLVANE_ASSERT(static_cast<int>(step.size()) == length);
    std::copy(step.begin(), step.end(), pDest);
}

void buildEdgeTable(int factor, float* pDest)
{
    switch (factor) {
    case 1:
        buildSmoothingTable1(pDest, designSmoothingKernel(1, s_edgeCutoff).data(), s_edgeScale);
        break;
    case 2:
        buildSmoothingTable2(pDest, designSmoothingKernel(2, s_edgeCutoff).data(), s_edgeScale);
        break;
    case 3:
        buildSmoothingTable3(pDest, designSmoothingKernel(3, s_edgeCutoff).data(), s_edgeScale);
        break;
    default:
        buildSmoothingTable4(pDest, buildSmoothingKernel1023(s_edgeCutoff).data(), s_edgeScale);
        break;
    }
}

void buildAll()
{
    // The curve reciprocals depend on the curve coefficients; no other table depends on another.
    EnvelopeSegment::buildCurveTables(s_curveLogCoefStorage, s_curveExpRecipStorage);

    for (int k = StartupTables::s_smoothStepMinLog2; k <= StartupTables::s_smoothStepMaxLog2; ++k)
        buildSmoothStep(s_smoothStorage[k - StartupTables::s_smoothStepMinLog2], 1 << k);

    for (int f = 1; f <= StartupTables::s_maxFactor; ++f) {
        buildSmoothStep(s_fadeStorage[f], StartupTables::s_lfoFadeLengths[f]);
        buildEdgeTable(f, s_edgeStorage[f]);
    }

    buildMidiValueTable(s_keyLinStorage, &midiToBipolar);
    buildMidiValueTable(s_keyExpStorage, &midiToSignedSquare);
}

}  // namespace

const float (&EnvelopeSegment::s_curveLogCoef)[18] = s_curveLogCoefStorage;
const float (&EnvelopeSegment::s_curveExpRecip)[18] = s_curveExpRecipStorage;

const float* const StartupTables::s_smoothSteps[6] = {s_smooth8,  s_smooth16,  s_smooth32,
                                                      s_smooth64, s_smooth128, s_smooth256};
const float* const StartupTables::s_lfoFadeSteps[5] = {nullptr, s_fade1, s_fade2, s_fade3, s_fade4};
const float* const StartupTables::s_lfoBandLimitedSteps[5] = {nullptr, s_edge1, s_edge2, s_edge3, s_edge4};
const std::int32_t StartupTables::s_lfoKernelLengths[5] = {0, 256, 512, 768, 1024};
const std::int32_t StartupTables::s_lfoBandLimitedLengths[5] = {0, 128, 256, 384, 512};
const std::int32_t StartupTables::s_lfoFadeLengths[5] = {0, 96, 192, 288, 384};

const float (&StartupTables::s_keyLin)[128] = s_keyLinStorage;
const float (&StartupTables::s_keyExp)[128] = s_keyExpStorage;

void StartupTables::ensureBuilt()
{
    static const bool s_built = (buildAll(), true);
    (void)s_built;
}

namespace {

// Module load builds the tables, after every definition above is in place.
const struct StartupTablesInitialiser
{
    StartupTablesInitialiser() { StartupTables::ensureBuilt(); }
} s_initialiser;

}  // namespace

}  // namespace Synth
