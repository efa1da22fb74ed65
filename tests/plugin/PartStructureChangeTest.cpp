#include "plugin/PluginTestHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectFinite(const std::vector<float>& out, const char* what)
{
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 4.0f) << what;
}

}  // namespace

// A voice count change while notes sound: the notes, voices and the part's own note keep reading
// the per-note states of voices that the change takes away, so none of them may go.
TEST(PartStructureChange, VoiceCountChangesWhileNotesSound)
{
    PluginTestHost host("voices");
    host.configure(44100.0f, 256);
    const VstInt32 voices = host.findParameter("Part Voices");
    ASSERT_GE(voices, 0);

    std::vector<PluginTestHost::Note> notes;
    for (std::uint8_t key = 80; key <= 86; ++key)
        notes.push_back({0x90, key, 100, 74});
    host.sendMidi(notes);
    expectFinite(host.process(256), "notes");

    host.setParameter(voices, 0.0f);
    expectFinite(host.process(256), "no voices");

    host.sendMidi({{0x90, 79, 100, 202}, {0x90, 80, 100, 202}, {0x90, 81, 100, 202}});
    host.setParameter(voices, 0.671875f);
    expectFinite(host.process(256), "voices again");
    for (int block = 0; block < 8; ++block)
        expectFinite(host.process(256), "later");
    EXPECT_EQ(host.log(), "");
}

// The same with the oversampling factor changing under sounding notes, in both directions, and
// the voice count going up and down between them.
TEST(PartStructureChange, OversamplingAndVoiceCountChangeWhileNotesSound)
{
    PluginTestHost host("oversampling");
    host.configure(48000.0f, 128);
    const VstInt32 voices = host.findParameter("Part Voices");
    const VstInt32 oversampling = host.findParameter("Part Oversampling");
    ASSERT_GE(voices, 0);
    ASSERT_GE(oversampling, 0);

    const float settings[][2] = {{1.0f, 0.1f}, {0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, 0.6f}, {0.2f, 0.3f}};
    std::uint8_t key = 60;
    for (const auto& s : settings) {
        host.sendMidi({{0x90, key, 90, 3},
                       {0x90, static_cast<std::uint8_t>(key + 4), 90, 40},
                       {0x80, static_cast<std::uint8_t>(key - 8), 0, 60}});
        expectFinite(host.process(128), "notes");
        host.setParameter(oversampling, s[0]);
        host.setParameter(voices, s[1]);
        expectFinite(host.process(128), "after the change");
        expectFinite(host.process(128), "later");
        key = static_cast<std::uint8_t>(key + 5);
    }
    EXPECT_EQ(host.log(), "");
}
