#include "SIMD/BuildDispatch.h"
#include "SIMD/CpuFeatures.h"
#include "synth/voice/Note.h"

#include <gtest/gtest.h>

#include <bit>

using Synth::Note;
using Synth::NoteEvent;

namespace {

// The unison offset is x times a factor of the note's unison place and alternating bit.
TEST(NoteUnisonOffset, FactorFollowsTheUnisonPlace)
{
    const float outer = std::bit_cast<float>(0x3BE38E57u);
    struct Case
    {
        int index;
        int count;
        float factor;  // for alternating bit 0; bit 1 negates it
    };
    const Case cases[] = {{0, 1, 1.0f / 48.0f}, {0, 4, 1.0f / 48.0f}, {1, 2, 1.0f / 48.0f}, {2, 3, 0.0f},
                          {2, 4, outer},        {3, 4, outer},        {3, 3, outer}};
    alignas(32) const float x[8] = {1.0f, 0.5f, 0.25f, 0.0f, 0.75f, 1.0f, 0.125f, 0.5f};
    for (int level = 1; level <= 3; ++level) {
        if (!Synth::CpuFeatures::get(0).canRun(level))
            continue;
        const int lanes = level == 1 ? 4 : 8;
        const auto offset =
            Synth::pickBuild(level, &Note::unisonOffsetSSE, &Note::unisonOffsetAVX, &Note::unisonOffsetAVX2);
        for (const Case& c : cases)
            for (int build = 0; build < 2; ++build) {
                // Successive notes alternate their bit, so two in a row see both.
                const Note note(NoteEvent{0, 60, 100}, static_cast<std::uint8_t>(c.index),
                                static_cast<std::uint8_t>(c.count), Note::StartKind::New, nullptr);
                const float factor = note.getAlternatingBit() == 0 ? c.factor : -c.factor;
                alignas(32) float out[8] = {};
                (note.*offset)(x, out);
                for (int k = 0; k < lanes; ++k)
                    EXPECT_FLOAT_EQ(out[k], x[k] * factor)
                        << "level " << level << ", unison " << c.index << " of " << c.count << ", lane " << k;
            }
    }
}

}  // namespace
