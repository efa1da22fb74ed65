/*
 * Maps envelope levels between value and position, and reads stored rate modulation sources of
 * several text versions. A unipolar level leaves the scale to its base class; a bipolar one
 * applies the same skew to each side of a centre at 0.5. Old source positions are looked up in the
 * shorter list of their version and then placed anew in the current list.
 */
#include "synth/params/values/EnvValueParams.h"

#include "DSP/DSPScalar.h"
#include "Parameters/ValueText.h"

#include <algorithm>
#include <cmath>

namespace Synth {

namespace {

constexpr float s_levelSkew = 2.5f;
constexpr std::int8_t s_sources6[6] = {-1, 0, 1, 2, 3, 4};
constexpr std::int8_t s_sources9[9] = {-1, 0, 1, 2, 3, 4, 9, 10, 11};

// A level shows as decibels, the modulation envelope's bipolar levels by their size.
std::string levelText(float v, int style)
{
    return formatDecibelText(std::fabs(v), style);
}

}  // namespace

EnvelopeLevelParam::EnvelopeLevelParam(GroupParamT* pOwner, const char* name, bool bBipolar, float init,
                                       BoundValueT<float>::Arg storage)
    : Base(pOwner, name,
           FloatParamSpec{init, bBipolar ? -1.0f : 0.0f, 1.0f, s_levelSkew,
                          static_cast<std::int16_t>(bBipolar ? -100 : 0), 100, &levelText},
           storage),
      _bBipolar(bBipolar)
{
    // normalise depends on _bBipolar, which is set only after the base is built, so the cache is
    // filled in the body.
    initNormCache();
}

float EnvelopeLevelParam::normalise(float v) const
{
    if (!_bBipolar)
        return Base::normalise(v);
    // For v = -0.5, 0.5^0.4 is about 0.758, so the position is 0.5 - 0.379 = 0.121.
    return DSPScalar::signedPow(std::clamp(v, -1.0f, 1.0f), 1.0f / s_levelSkew) * 0.5f + 0.5f;
}

float EnvelopeLevelParam::denormalise(float n) const
{
    if (!_bBipolar)
        return Base::denormalise(n);
    return DSPScalar::signedPow(std::clamp(2.0f * n - 1.0f, -1.0f, 1.0f), s_levelSkew);
}

EnvRateModSrcParam::EnvRateModSrcParam(GroupParamT* pOwner, BoundValueT<std::int8_t>::Arg storage)
    : SourceListParam(pOwner, "Rate Mod Src", SourceListParam::s_list14, -1, storage)
{}

bool EnvRateModSrcParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version < 0 || version > 4)
        return SourceListParam::setNormalisedRaw(n, pContext, version);
    auto pick = [n](const auto& table) {
        const int count = static_cast<int>(std::size(table));
        // n = 0.5 picks index 3 (source 2) of six but index 4 (source 3) of nine; n = 1 would run
        // past the end and is clamped to the last entry.
        return table[static_cast<std::size_t>(
            std::clamp(static_cast<int>(n * static_cast<float>(count)), 0, count - 1))];
    };
    setValue(version <= 2 ? pick(s_sources6) : pick(s_sources9));
    // n was a position in the old list, so the cache takes the source's position in the current
    // one.
    setNormCache(normalise(getValue()));
    return true;
}

}  // namespace Synth
