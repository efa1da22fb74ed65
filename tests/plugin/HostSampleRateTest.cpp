#include "plugin/PluginTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RateCase
{
    float rate;
    bool bServed;
};

// Renders a note for a few blocks at every oversampling factor; answers the peak, or -1 for a
// sample that is not finite.
float renderNote(PluginTestHost& host, VstInt32 oversampling, float factorPosition)
{
    host.setParameter(oversampling, factorPosition);
    host.sendMidi({{0x90, 69, 100, 0}});
    float peak = 0.0f;
    for (int block = 0; block < 4; ++block)
        for (float v : host.process(128)) {
            if (!std::isfinite(v))
                return -1.0f;
            peak = std::max(peak, std::fabs(v));
        }
    host.sendMidi({{0x80, 69, 0, 0}});
    host.process(128);
    return peak;
}

}  // namespace

// A host rate the engine can serve renders at every oversampling factor, even where rate times
// factor leaves the range of the part's published rate; a rate it cannot serve is refused with a
// log line and gives silence, and a good rate afterwards brings the sound back. No rate a host
// sends may end the process.
TEST(HostSampleRate, RatesAreServedOrRefusedAtEveryOversamplingFactor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const RateCase cases[] = {{44100.0f, true}, {8000.0f, true}, {384000.0f, true},
                              {1.0e6f, true},   {1.0e7f, false}, {3.0e9f, false},
                              {nan, false},     {-inf, false},   {100.0f, false}};
    for (const RateCase& c : cases) {
        PluginTestHost host("rates");
        host.configure(c.rate, 128);
        const VstInt32 oversampling = host.findParameter("Part Oversampling");
        ASSERT_GE(oversampling, 0);
        for (float position : {0.0f, 0.67f, 1.0f}) {
            const float peak = renderNote(host, oversampling, position);
            if (c.bServed)
                EXPECT_GT(peak, 0.001f) << c.rate << " oversampling " << position;
            else
                EXPECT_EQ(peak, 0.0f) << c.rate << " oversampling " << position;
        }
        // The refusal is logged.
        const bool bLogged = host.log().find("sample rate") != std::string::npos;
        EXPECT_EQ(bLogged, !c.bServed) << c.rate << "\n" << host.log();

        host.dispatch(effMainsChanged, 0, 0);
        host.configure(48000.0f, 128);
        EXPECT_GT(renderNote(host, oversampling, 1.0f), 0.01f) << "after " << c.rate;
    }
}
