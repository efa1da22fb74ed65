/*
 * Checks how a typed note list becomes timed MIDI events, how key names map to numbers, and that
 * faulty lists are refused. Each note yields an on and an off event, sorted together by time.
 */
#include "vsthost/midi/NoteList.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace VstHost;

TEST(NoteList, NotesBecomeOnAndOffEventsInTimeOrder)
{
    // The fifth field is the channel counted from 1: 3 gives status 0x92, and without it 0x90.
    TimedMidiEvents events = parseNoteList("0.5:64:90:0.25, 0:C4:100:1:3");
    ASSERT_EQ(events.size(), 4u);
    struct Expected
    {
        double seconds;
        std::array<std::uint8_t, 3> bytes;
    };
    const Expected expected[] = {
        {0.0, {0x92, 60, 100}}, {0.5, {0x90, 64, 90}}, {0.75, {0x80, 64, 64}}, {1.0, {0x82, 60, 64}}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(events[i].seconds, expected[i].seconds) << i;
        EXPECT_EQ(events[i].bytes, expected[i].bytes) << i;
    }
}

TEST(NoteList, NoteOffComesFirstWhereTheNextNoteOnItsKeyBegins)
{
    TimedMidiEvents events = parseNoteList("0:60:100:0.5,0.5:60:100:0.5");
    ASSERT_EQ(events.size(), 4u);
    // Both events fall at 0.5 s; the other order would end the new note at once.
    EXPECT_EQ(events[1].bytes[0], 0x80);
    EXPECT_EQ(events[2].bytes[0], 0x90);
    EXPECT_TRUE(parseNoteList("  ").empty());
}

TEST(NoteList, KeyNames)
{
    struct Case
    {
        const char* text;
        int key;
    };
    // C4 is 60. "G#9" would be 128 and "Cb-1" would be -1, both outside 0 to 127.
    const Case cases[] = {{"C4", 60},  {"c4", 60},  {"A4", 69},  {"F#3", 54},  {"Bb2", 46},
                          {"C-1", 0},  {"G9", 127}, {"G#9", -1}, {"Cb-1", -1}, {"127", 127},
                          {"128", -1}, {"H4", -1},  {"C", -1},   {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(parseKey(c.text), c.key) << c.text;
}

TEST(NoteList, FaultsNameTheNote)
{
    const char* bad[] = {"0:60:100",   "0:60:100:0.5:1:2", "-1:60:100:1", "x:60:100:1",
                         "0:60:0:1",   "0:60:128:1",       "0:60:100:0",  "0:60:100:1:17",
                         "0:Q4:100:1", "0:60:100:inf",     "0:60:100:1,,"};
    for (const char* text : bad) {
        try {
            parseNoteList(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::runtime_error& e) {
            // The message must point to the note at fault.
            EXPECT_NE(std::string(e.what()).find("note "), std::string::npos) << e.what();
        }
    }
}
