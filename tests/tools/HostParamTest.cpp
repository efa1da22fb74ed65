// Parameters as a user names them: by part, by the text they show, and described in full, against
// a small plug-in whose parameters show texts of each kind.
#include "EntryHostRun.h"
#include "platform/vst/AudioEffectX.h"
#include "vsthost/HostError.h"
#include "vsthost/commands/HostApp.h"
#include "vsthost/params/ParamAddress.h"
#include "vsthost/params/ParamValueText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

using namespace VstHost;

namespace {

// 0 "Mode": three choices; 1 "Rate": 0.1 to 50 Hz along a curve; 2 and 3 "Level" of parts 1 and
// 2, labelled dB; 4 "Cutoff" in steps of 10 %, with its own conversion of the word "open"; 5
// "Level" of a part that does not exist; 6 "Attack Time" and 7 "Release Time", times shown as an
// envelope's stages show them ("5.0ms", "250ms", "1.50s"; "R50~200m", "R20~1.3s", which the
// host's 7 characters cut to "R50~200" and "R20~1.3").
class TextSynth : public AudioEffectX
{
public:
    // The base class is told one program and eight parameters; the eight must agree with the
    // length of `_values` and of the name table, since the overrides below index both without a
    // range check.
    explicit TextSynth(AudioMasterCallback host) : AudioEffectX(host, 1, 8)
    {
        setNumInputs(0);
        isSynth();
    }
    // The output buffers are left unwritten: the tests look at parameter texts, so sound plays no
    // part.
    void processReplacing(float**, float**, VstInt32) override {}
    void setParameter(VstInt32 index, float value) override { _values[index] = value; }
    float getParameter(VstInt32 index) override { return _values[index]; }
    void getParameterName(VstInt32 index, char* text) override
    {
        // "Level" stands at 2, 3 and 5, so the host has to number the repeats: 1:Level, 2:Level
        // and 3:Level. The order here fixes those part numbers.
        const char* names[] = {"Mode", "Rate", "Level", "Level", "Cutoff", "Level", "Attack Time", "Release Time"};
        std::strcpy(text, names[index]);
    }
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        const float v = _values[index];
        switch (index) {
        case 0:
            // Rounding gives each choice the values nearest to it: below 0.25 "Saw", from 0.25 to
            // below 0.75 "Square", then "Noise". A value outside 0 to 1 could index past the three
            // names.
            std::strcpy(text, std::array<const char*, 3>{"Saw", "Square", "Noise"}[std::lround(v * 2)]);
            break;
        case 1:
            // The square makes the curve: 0.5 shows "12.57Hz", not the middle of the range. The
            // unit is part of the text, so this parameter has no label. "50.00Hz" fills the 7
            // characters exactly.
            std::snprintf(text, kVstMaxParamStrLen, "%.2fHz", 0.1 + 49.9 * v * v);
            break;
        case 2:
        case 3:
            // Linear, with the unit left to the label: -6 dB needs (48 - 6) / 48 = 0.875, and -12
            // dB needs 0.75.
            std::snprintf(text, kVstMaxParamStrLen, "%.1f", -48.0 + 48.0 * v);
            break;
        case 4:
            // Only eleven texts exist, 0% to 100%, and each covers a stretch of values. Anything
            // below 0.05 shows "0%", for example.
            std::snprintf(text, kVstMaxParamStrLen, "%ld%%", 10 * std::lround(10.0 * v));
            break;
        case 6: {
            // Cubic up to 20 s, so 0.5 gives 2.5 s. The text changes unit on the way: tenths of a
            // millisecond below 10 ms, whole milliseconds below 1 s, then seconds. The same digits
            // can therefore mean different times.
            const double t = 20.0 * v * v * v;
            if (t >= 1.0)
                std::snprintf(text, kVstMaxParamStrLen, "%.2fs", t);
            else if (t >= 0.01)
                std::snprintf(text, kVstMaxParamStrLen, "%ldms", std::lround(t * 1000.0));
            else
                std::snprintf(text, kVstMaxParamStrLen, "%.1fms", t * 1000.0);
            break;
        }
        case 7: {
            // Exponential from 2 ms at 0 to 20 s at 1; the default 0.5 gives 0.002 * 100 = 0.2 s.
            const double t = 0.002 * std::pow(10000.0, v);
            // Runs against the time, from 100 at value 0 down to 0 at value 1, so the first number
            // in the text is not the time.
            const long rate = 100 - std::lround(100.0 * v);
            // Made whole first, then cut to what a host's field holds, as a plug-in's text is.
            char whole[32];
            // The unit comes last and is what the cut takes from the longer texts: "R50~200m"
            // loses its "m", while "R100~2m" just fits. A reader of the cut text must tell
            // milliseconds from seconds without it.
            if (t < 1.0)
                std::snprintf(whole, sizeof whole, "R%ld~%ldm", rate, std::lround(t * 1000.0));
            else
                std::snprintf(whole, sizeof whole, "R%ld~%.1fs", rate, t);
            const std::size_t length = std::min(std::strlen(whole), std::size_t{kVstMaxParamStrLen - 1});
            std::memcpy(text, whole, length);
            // The copy took only the characters, so the end of the text has to be set here.
            text[length] = 0;
            break;
        }
        default:
            // Reached by index 5. `setParameter` still stores a value for it, but the text stays
            // empty whatever the value, which is how a part that is not there looks to the host.
            text[0] = 0;
        }
    }
    void getParameterLabel(VstInt32 index, char* text) override
    {
        // Index 5 gets no label although it is also named "Level", so nothing it shows hints at a
        // unit.
        std::strcpy(text, index == 2 || index == 3 ? "dB" : "");
    }
    // Only "Mode" declares whole-number steps, 0 to 2. For the others `p` stays untouched and
    // false is returned, so "Cutoff" has its steps too but does not declare them; they can be seen
    // only in its texts.
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override
    {
        if (index != 0)
            return false;
        p->flags = kVstParameterUsesIntegerMinMax;
        p->minInteger = 0;
        p->maxInteger = 2;
        return true;
    }
    // Takes the exact lower-case word for index 4 and sets the value itself, here 1. False means
    // that nothing was changed and the text has to be read some other way.
    bool string2parameter(VstInt32 index, char* text) override
    {
        if (index != 4 || std::strcmp(text, "open") != 0)
            return false;
        _values[4] = 1.0f;
        return true;
    }

private:
    // The info test reads these starting values back: Rate 0.5 as "12.57Hz", the Levels at 1 as
    // "0.0", Cutoff 0.5 as "50%".
    float _values[8] = {0.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.5f};
};

// Each call makes a new plug-in at its starting values. Nothing here deletes it; the caller
// receives it through its AEffect.
AEffect* textEntry(AudioMasterCallback host)
{
    return (new TextSynth(host))->getAeffect();
}

EntryHostRun runText(const std::vector<std::string>& args)
{
    return runHostOn(&textEntry, args);
}

// One frame is enough, since the callers check the exit status and the printed parameter lines,
// not the audio.
EntryHostRun render(const std::string& param)
{
    return runText({"render", "text.dll", "--frames", "1", "--param", param});
}

}  // namespace

TEST(ParamAddress, ThePartOfANameIsItsOccurrence)
{
    // Upper and lower case count as the same name, so indices 1, 3 and 4 are parts 1, 2 and 3 of
    // "Level". "Mix D:W" has a colon of its own, which must not be taken for a part prefix.
    const ParamAddress address({"Mode", "Level", "Mix D:W", "Level", "level", "Part Algorithm"});
    // 0 stands for a name that occurs once and so belongs to no part; real parts count from 1.
    EXPECT_EQ(address.getPart(0), 0);
    EXPECT_EQ(address.getPart(3), 2);
    EXPECT_EQ(address.keyOf(4), "3:level");
    struct Case
    {
        const char* key;
        std::int32_t index;
        const char* why;
    };
    // A bare repeated name means its first part, and a bare number is an index. With six names the
    // indices end at 5, so "6" fails. "1:Mode" is accepted for a name that occurs once, "2:Mode"
    // is not.
    const Case cases[] = {
        {"level", 1, ""},
        {"2:LEVEL", 3, ""},
        {"3:Level", 4, ""},
        {"Mix D:W", 2, ""},
        {"1:Mode", 0, ""},
        {"4", 4, ""},
        // Blanks do not count, as in shown values.
        {"PartAlgorithm", 5, ""},
        {"part  algorithm", 5, ""},
        {"2: Level", 3, ""},
        {"4:Level", -1, "has 3 parameters named \"Level\" (parts 1 to 3), no part 4"},
        {"2:Mode", -1, "has 1 parameter named \"Mode\" (it belongs to no part), no part 2"},
        {"0:Mode", -1, "no part 0"},
        {"Gain", -1, "no parameter \"Gain\""},
        {"6", -1, "no parameter 6 (it has 6)"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(address.find(c.key, &why), c.index) << c.key;
        // An empty expected reason is found in any string, so for the keys that resolve only the
        // index is really checked.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.key << ": " << why;
    }
}

TEST(ParamValueText, ShownTextsMatchAsAUserWritesThem)
{
    struct Case
    {
        const char* text;
        const char* shown;
        const char* label;
        bool bMatch;
    };
    // Numbers compare by value, so 5.5 equals "5.50", and a unit may be left out. A unit that is
    // given must agree with the text or the label. "3" does not match "3-2", because what follows
    // the number there is no unit, and an empty text matches nothing.
    const Case cases[] = {
        {"14x", "14x", "", true},        {"14", "14x", "", true},       {"14 X", "14x", "", true},
        {"5.5 Hz", "5.50 Hz", "", true}, {"5.5", "5.50 Hz", "", true},  {"5.5 kHz", "5.50 Hz", "", false},
        {"-6", "-6.0", "dB", true},      {"-6 dB", "-6.0", "dB", true}, {"-6 %", "-6.0", "dB", false},
        {"3-2", "3-2", "", true},        {"3", "3-2", "", false},       {"-inf", "-inf", "dB", true},
        {"saw", "Saw", "", true},        {"", "", "", false},           {"1.4", "14x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownTextMatches(c.text, c.shown, c.label), c.bMatch)
            << "\"" << c.text << "\" / " << c.shown;
}

TEST(ParamValueText, ParametersAreSetByWhatTheyShow)
{
    struct Case
    {
        const char* param;
        const char* echo;
    };
    // An echo that begins at the arrow or at "~" leaves out what the case does not fix. For 1.3 s,
    // "Release Time" can show a rate of 30 or 29, as both lie within the values that round to
    // "1.3". A full line pins the value as well: "2:Level" at -6 dB must be 0.875.
    const Case cases[] = {
        {"Mode=square", "param 0: Mode = 0.5 → \"Square\" (read as shown)\n"},
        {"Mode=Noise", "param 0: Mode = 1 → \"Noise\" (read as shown)\n"},
        {"Rate=5.5 Hz", "→ \"5.50Hz\" (read as shown)\n"},
        {"Rate=0.10 Hz", "→ \"0.10Hz\" (read as shown)\n"},
        {"Rate=50hz", "param 1: Rate = 1 → \"50.00Hz\" (read as shown)\n"},
        {"2:Level=-6 dB", "param 3: 2:Level = 0.875 → \"-6.0\" (read as shown)\n"},
        {"Level=-12", "param 2: 1:Level = 0.75 → \"-12.0\" (read as shown)\n"},
        // A plain number is the number shown, even from 0 to 1; "n" makes it normalised.
        {"Level=0", "param 2: 1:Level = 1 → \"0.0\" (read as shown)\n"},
        {"Rate=1", "→ \"1.00Hz\" (read as shown)\n"},
        {"Level=n0.5", "param 2: 1:Level = 0.5 → \"-24.0\" (read as normalised)\n"},
        {"Mode=n1", "param 0: Mode = 1 → \"Noise\" (read as normalised)\n"},
        // The plug-in's own conversion: no value it shows reads "open".
        {"Cutoff=open", "param 4: Cutoff = 1 → \"100%\" (read as shown)\n"},
        {"Cutoff=33.3", "(read as shown: the closest it shows to \"33.3\")\n"},
        // Times as typed, in seconds unless milliseconds are named: never the number of
        // milliseconds a short time shows ("1" is not "1.0ms").
        {"Attack Time=1", "→ \"1.00s\" (read as shown)\n"},
        {"Attack Time=1.3", "→ \"1.30s\" (read as shown)\n"},
        {"Attack Time=800ms", "→ \"800ms\" (read as shown)\n"},
        {"Attack Time=0.8 s", "→ \"800ms\" (read as shown)\n"},
        {"Attack Time=2.5ms", "→ \"2.5ms\" (read as shown)\n"},
        {"Release Time=1.3", "~1.3\" (read as shown)\n"},
        {"Release Time=350ms", "~350\" (read as shown)\n"},
        {"Release Time=0.35s", "~350\" (read as shown)\n"},
        {"Release Time=R50~200", "param 7: Release Time = 0.5 → \"R50~200\" (read as shown)\n"},
        // Between two steps the closest it shows.
        {"Release Time=1.33", "~1.3\" (read as shown: the closest it shows to \"1.33\")\n"},
        {"Release Time=20", "→ \"R0~20.0\" (read as shown)\n"},
        {"Attack Time=30", "param 6: Attack Time = 1 → \"20.00s\" (read as shown: the closest it shows to \"30\")\n"},
    };
    for (const Case& c : cases) {
        const EntryHostRun r = render(c.param);
        EXPECT_EQ(r.status, 0) << c.param << ": " << r.err;
        EXPECT_NE(r.out.find(c.echo), std::string::npos) << c.param << ":\n" << r.out;
    }
}

TEST(ParamValueText, AValueNeverShownIsRefusedWithWhatIsShown)
{
    struct Case
    {
        const char* param;
        const char* message;
    };
    // "Level" ends at 0 dB, so 0.5 cannot be shown, and the message offers the "n" form instead.
    // "3:Level" is found by name but shows an empty text, while "4:Level" already fails at the
    // name, there being only three.
    const Case cases[] = {
        {"Mode=Triangle",
         "parameter 0 \"Mode\" never shows \"Triangle\": its choices are \"Saw\", \"Square\", \"Noise\""},
        {"Rate=80 Hz", "never shows \"80 Hz\": it shows \"0.10Hz\" at 0 to \"50.00Hz\" at 1"},
        {"Level=\"0.5\"", "never shows \"0.5\""},
        {"Level=0.5", "never shows \"0.5\": it shows \"-48.0\" at 0 to \"0.0\" at 1 (vsthost info --param lists "
                      "them); n0.5 would be the normalised value 0.5"},
        {"Rate=5.5 kHz", "never shows \"5.5 kHz\""},
        {"3:Level=-6 dB", "shows no value: the plug-in ignores it (is its part missing?)"},
        {"4:Level=-6 dB", "no part 4"},
    };
    for (const Case& c : cases) {
        const EntryHostRun r = render(c.param);
        EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure)) << c.param;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.param << ": " << r.err;
    }
}

TEST(ParamValueText, InfoListsPartsChoicesAndRanges)
{
    const EntryHostRun r = runText({"info", "text.dll", "--params", "--param", "mode", "--param", "Rate",
                                "--param", "2:Level", "--param", "Cutoff"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Three choices lie 1 / (3 - 1) = 0.5 apart. For "0%" the value listed is 0.0234375, or 3/128,
    // well inside the stretch below 0.05 that shows it. The Rate line expected here is also what
    // gives the comparison after the loop its meaning: first and last find agree only if it was
    // printed once.
    for (const char* text : {
             "param 0: name \"Mode\", display \"Saw\"",
             "param 3: name \"Level\", part 2, display \"0.0\", label \"dB\"",
             "param 0: Mode\n  value: 0 → \"Saw\"\n  choices: 3, one step 0.5 (1/2)\n    0 → \"Saw\"\n"
             "    0.5 → \"Square\"\n    1 → \"Noise\"\n",
             "param 1: Rate\n  value: 0.5 → \"12.57Hz\"\n  range: \"0.10Hz\" at 0 to \"50.00Hz\" at 1, "
             "continuous",
             "param 3: 2:Level\n  value: 1 → \"0.0\"\n  label: \"dB\"\n",
             // Few texts along the sweep: each step with a value in the middle of those that show it.
             "param 4: Cutoff\n  value: 0.5 → \"50%\"\n  steps: 11, from \"0%\" at 0 to \"100%\" at 1, each "
             "with a "
             "value that shows it\n    0.0234375 → \"0%\"\n",
         })
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\nin:\n" << r.out;
    // Described parameters keep their values.
    EXPECT_EQ(r.out.find("value: 0.5 → \"12.57Hz\""), r.out.rfind("value: 0.5 → \"12.57Hz\""));
}
