#include "synth/params/values/AlgorithmParam.h"

#include "Parameters/RandomSource.h"
#include "common/Assert.h"
#include "synth/params/values/ChoiceIndex.h"

#include <algorithm>

namespace Synth {

namespace {

constexpr std::int8_t s_count = AlgID::s_algorithmCount;

// Algorithm indices by name, as the older tables list them.
enum : std::int8_t
{
    A11 = 0,
    A12 = 1,
    A1A = 2,
    A1B = 3,
    A21 = 6,
    A22 = 7,
    A23 = 8,
    A24 = 9,
    A25 = 10,
    A26 = 11,
    A2A = 12,
    A2B = 13,
    A2C = 14,
    A2D = 15,
    A31 = 16,
    A32 = 17,
    A33 = 18,
    A34 = 19,
    A35 = 20,
    A3A = 21,
    A3B = 22,
    A3C = 23,
    A3D = 24,
    A41 = 25,
    A42 = 26,
    A43 = 27,
    A44 = 28,
    A45 = 29,
    A51 = 33,
    A52 = 34,
    A53 = 35,
    A61 = 38
};

// Texts of versions 3 to 5 listed 42 entries of algorithm and variant.
constexpr AlgID s_old42[42] = {{A11, 15}, {A11, 16}, {A12, 17}, {A1A, 32}, {A1B, 33}, {A21, 0},  {A21, 1},
                               {A22, 2},  {A22, 3},  {A23, 6},  {A23, 7},  {A23, 8},  {A24, 9},  {A24, 10},
                               {A25, 11}, {A25, 12}, {A26, 13}, {A26, 14}, {A2A, 34}, {A2B, 35}, {A2C, 36},
                               {A2D, 37}, {A31, 4},  {A31, 5},  {A32, 18}, {A33, 19}, {A34, 25}, {A34, 26},
                               {A35, 27}, {A3A, 38}, {A3A, 39}, {A3B, 40}, {A3D, 41}, {A41, 20}, {A42, 21},
                               {A43, 22}, {A44, 28}, {A45, 29}, {A51, 23}, {A52, 24}, {A53, 30}, {A61, 31}};

}  // namespace

AlgorithmStorage::AlgorithmStorage(Arg arg) : _pValue(arg.pValue), _pLink(arg.pLink)
{
    SOLVANE_ASSERT(_pValue != nullptr);
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(_pValue) % std::atomic_ref<AlgID>::required_alignment ==
                   0);
}

AlgorithmParam::AlgorithmParam(GroupParamT* pOwner, AlgorithmStorage::Arg storage)
    : Base(pOwner, "Algorithm", storage, {s_initial})
{
    initNormCache();
}

float AlgorithmParam::normalise(AlgorithmValue v) const
{
    return static_cast<float>(v.id.algorithm) / 38.0f;
}

AlgorithmValue AlgorithmParam::denormalise(float n) const
{
    return {{static_cast<std::int8_t>(choiceIndex(n, s_count)), -1}};
}

AlgorithmValue AlgorithmParam::valueFromInt(int i) const
{
    SOLVANE_ASSERT(i >= 0 && i < s_count);
    return {{static_cast<std::int8_t>(i), -1}};
}

AlgID AlgorithmParam::fromStored(float n, int version)
{
    if (version == -1 || version >= 8)
        return {static_cast<std::int8_t>(choiceIndex(n, s_count)), -1};
    if (version >= 6) {
        // "3-B" and "3-C" traded places in version 8.
        std::int8_t a = static_cast<std::int8_t>(choiceIndex(n, s_count));
        if (a == A3B)
            a = A3C;
        else if (a == A3C)
            a = A3B;
        return {a, -1};
    }
    // Texts up to version 2 knew only the algorithms of imported 6-operator voices.
    if (version <= 2)
        return AlgID::fromImported(choiceIndex(n, AlgID::s_importedAlgorithmCount));
    return s_old42[choiceIndex(n, 42)];
}

bool AlgorithmParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    setValue(AlgorithmValue{fromStored(n, version)});
    setNormCache(normalise(getValue()));
    return true;
}

std::string AlgorithmParam::getValueText(int style) const
{
    return getValue().id.getName();
}

std::string AlgorithmParam::getChoiceText(int i) const
{
    if (i < 0 || i >= s_count)
        return std::to_string(i);
    return AlgID{static_cast<std::int8_t>(i), -1}.getName();
}

void AlgorithmParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    const float a = source.takeAmount();
    float r = source.draw();
    if (a < 1.0f) {
        // A small amount keeps the new algorithm on the side of the range the current one is on.
        const float c = getNormValue();
        if (c < 0.5f && a < 1.0f - c)
            r = (c + a) * r;
        else if (c >= 0.5f && a < c)
            r = (c - a) + (1.0f - c + a) * r;
    }
    setNormalised(std::clamp(r, 0.0f, 1.0f), pContext);
}

void AlgorithmParam::onStored(bool bChanged, const ParamChangeContext* pContext)
{
    // A gesture's end that changes nothing still reaches the dependants: one that the gesture
    // changed on its way (a feedback source pushed off an operator) has its own part of the
    // gesture to end for the host.
    const bool bEndsGesture = pContext != nullptr && pContext->gesture == ParamChangeContext::Gesture::End;
    if ((!bChanged && !bEndsGesture) || _dependants.empty())
        return;
    ParamChangeContext c =
        pContext != nullptr
            ? *pContext
            : ParamChangeContext{
                  ParamChangeContext::Origin::System,  false, ParamChangeContext::Reason::SystemUpdate,
                  ParamChangeContext::Scope::Single,   false, false,
                  ParamChangeContext::Gesture::Single, false, {}};
    c.updateContext.type = UpdateContext::Type::ControllingParamChange;
    if (c.isBulkLoad())
        c.updateContext.bInval = false;
    const AlgID algorithm = getAlgorithm();
    for (AlgorithmDependant* pDependant : _dependants)
        pDependant->onAlgorithmChange(algorithm, &c);
}

}  // namespace Synth
