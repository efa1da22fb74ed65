#pragma once

#include "synth/params/values/TimeSyncParam.h"

namespace Synth {

// An envelope stage time: 0 to 20 s (skew 3) while the envelope's "Time Mode" is free, a tempo
// division while it is "Sync".
class EnvTimeParam : public TimeSyncParam
{
public:
    EnvTimeParam(GroupParamT* pOwner, const char* name, ControllingParam& timeMode, ParameterFloatPos* pTempo,
                 float init);

    std::pair<int, int> getDisplayRange() const override { return {0, 0}; }
    // A time in seconds as the free stage times show it ("5.0ms", "250ms", "1.50s").
    static std::string secondsText(float seconds);

protected:
    EnvTimeParam(GroupParamT* pOwner, const char* name, ControllingParam& timeMode, ParameterFloatPos* pTempo,
                 const FloatParamSpec& spec);

    std::string freeText(int style) const override;
};

// What the release stage needs of its envelope to turn its rate into a time.
class EnvReleaseTiming
{
public:
    // Seconds of the release segment from `fromLevel` to the envelope's release level at a rate of
    // 0..1 (uncapped).
    virtual float releaseSegmentSeconds(float fromLevel, float rate) const = 0;
    // The level the release text starts from.
    virtual float releaseTextLevel() const = 0;

protected:
    ~EnvReleaseTiming() = default;
};

// The envelope's "Release Time": free, a release rate 0..1 that is its own normalised position,
// shown as "R" 100 - round(100 v) with the resulting time ("R50~350m"); synced, a tempo division.
// The time runs at the rate 1 - v and is capped at 20 s.
class EnvReleaseTimeParam : public EnvTimeParam
{
public:
    static constexpr float s_maxSeconds = 20.0f;

    EnvReleaseTimeParam(GroupParamT* pOwner, ControllingParam& timeMode, ParameterFloatPos* pTempo,
                        float init, const EnvReleaseTiming& timing);

    // The release time from `fromLevel`.
    float getSeconds(float fromLevel) const;

protected:
    std::string freeText(int style) const override;

private:
    const EnvReleaseTiming& _timing;
};

}  // namespace Synth
