/*
 * Turns preference text into settings and back, and checks the values, the change notices and the
 * bytes that end up on disk. A test usually gives an Instance some text or a file, then compares
 * its Values snapshot with an expected one. The scale factor and the wheel flags belong to the
 * whole process and not to an Instance, so they outlast it and are shared by two instances in the
 * same test.
 */
#include "patch/PrefsTestSupport.h"

#include "Parameters/ParamTestSupport.h"
#include "patch/disk/SystemNarrowPath.h"
#include "patch/disk/TextFile.h"
#include "patch/state/GlobalPrefs.h"
#include "patch/state/PatchStateSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/ChangeContexts.h"
#include "common/CommaLocale.h"

namespace {

namespace fs = std::filesystem;
using Controls::WheelTarget;

// Every value the preferences file reaches; the defaults are those of a fresh instance.
struct Values
{
    // Instance::values() fills the fields by position and the tests name them in designated
    // initialisers, so both depend on this order. A case names just the fields that differ from
    // the defaults.
    int wheel0 = 1;
    int wheel1 = 1;
    std::string overrideInitPatch = "";
    // The number of parts, 1 to 4, not the index of the choice.
    int initParts = 1;
    std::string patchDir = "";
    int voicesOff = 0;
    float scale = 1.0f;
    int theme = 0;
    // In Hz. Reading limits it to 15 to 30, so the default is also the upper limit.
    int meterRate = 30;
};

// The settings are declared first because the preferences are constructed with a reference to
// them; members are destroyed in reverse order, so the reference stays valid to the end.
struct Instance
{
    Patch::PatchStateSettings settings;
    GlobalPrefs prefs{settings};

    // The paths are converted to narrow strings so that they compare with plain literals. The
    // scale comes from Controls, so two live instances report the same one.
    Values values()
    {
        return {prefs.getWheelParam(0).getValue(),
                prefs.getWheelParam(1).getValue(),
                Patch::systemNarrowFromPath(settings.getOverrideInitPatchPath()),
                settings.getInitPartCount(),
                Patch::systemNarrowFromPath(settings.getPatchFolder()),
                settings.getVoicesOffParam().getValue(),
                Controls::getScaleFactor(),
                prefs.getThemeParam().getValue(),
                prefs.getMeterRefreshRateParam().getValue()};
    }
};

// Compares field by field, so a failure names the field and the remaining ones are still checked.
// A field added to Values goes unchecked until it has a line here.
void expectValues(const Values& actual, const Values& expected)
{
    EXPECT_EQ(actual.wheel0, expected.wheel0);
    EXPECT_EQ(actual.wheel1, expected.wheel1);
    EXPECT_EQ(actual.overrideInitPatch, expected.overrideInitPatch);
    EXPECT_EQ(actual.initParts, expected.initParts);
    EXPECT_EQ(actual.patchDir, expected.patchDir);
    EXPECT_EQ(actual.voicesOff, expected.voicesOff);
    EXPECT_FLOAT_EQ(actual.scale, expected.scale);
    EXPECT_EQ(actual.theme, expected.theme);
    EXPECT_EQ(actual.meterRate, expected.meterRate);
}

// The exact text for default values. Key order, empty paths and the scale written as 1 without
// decimals are all part of the comparison.
const char* const s_defaultFile = "MouseWheelDownIsPositive0=1\n"
                                  "MouseWheelDownIsPositive1=1\n"
                                  "OverrideInitPatch=\n"
                                  "NumInitParts=1\n"
                                  "PatchDir=\n"
                                  "VoicesOffOnPatchChange=0\n"
                                  "ScaleFactor=1\n"
                                  "Theme=0\n"
                                  "MeterRefreshRate=30\n";

class GlobalPrefsTest : public PrefsFolderTest
{
};

// A switch is on for the exact text 1 and off for anything else. Numbers are read as far as they
// make sense and then limited to their range, and a later line for the same key wins.
TEST_F(GlobalPrefsTest, ReadsEachKeyByItsOwnRules)
{
    const std::string line300(300, 'x');
    const std::string line255 = "X=" + std::string(253, 'y');
    const std::string pathLine256 = "OverrideInitPatch=" + std::string(256 - 18, 'p');
    struct Case
    {
        const char* name;
        std::string text;
        Values expected;
    };
    // Text that is no number gives the lower limit for the meter rate (abc becomes 15) and the
    // scale (abc becomes 0.5), but nan gives the upper limit, 2. A number too large for an integer
    // also ends at the upper limit, 30, and does not wrap. Theme=x gives the last theme, 4, while
    // an empty value or a non-ASCII byte gives 0.
    const Case cases[] = {
        {"empty file", "", {}},
        {"only 1 is true", "MouseWheelDownIsPositive0=true\nMouseWheelDownIsPositive1=1", {.wheel0 = 0}},
        {"values are not trimmed", "MouseWheelDownIsPositive1= 1\nVoicesOffOnPatchChange=1 ", {.wheel1 = 0}},
        {"theme 7", "Theme=7", {.theme = 4}},
        {"theme x", "Theme=x", {.theme = 4}},
        {"theme -1", "Theme=-1", {.theme = 0}},
        {"theme 2a", "Theme=2a", {.theme = 2}},
        {"theme empty", "Theme=", {.theme = 0}},
        {"theme 3", "Theme=3\n", {.theme = 3}},
        {"theme non-ASCII byte", "Theme=\xE9", {.theme = 0}},
        {"meter 10", "MeterRefreshRate=10", {.meterRate = 15}},
        {"meter 99", "MeterRefreshRate=99", {.meterRate = 30}},
        {"meter abc", "MeterRefreshRate=abc", {.meterRate = 15}},
        {"meter 16", "MeterRefreshRate=16", {.meterRate = 16}},
        {"meter blank 20x", "MeterRefreshRate= 20x", {.meterRate = 20}},
        {"meter huge", "MeterRefreshRate=99999999999999999999", {.meterRate = 30}},
        {"scale 3", "ScaleFactor=3", {.scale = 2.0f}},
        {"scale 0.1", "ScaleFactor=0.1", {.scale = 0.5f}},
        {"scale 1.25", "ScaleFactor=1.25", {.scale = 1.25f}},
        {"scale abc", "ScaleFactor=abc", {.scale = 0.5f}},
        {"scale nan", "ScaleFactor=nan", {.scale = 2.0f}},
        {"scale 1.5e0x", "ScaleFactor=1.5e0x", {.scale = 1.5f}},
        {"last of two lines", "NumInitParts=2\nNumInitParts=3\n", {.initParts = 3}},
        {"init parts above range", "NumInitParts=9", {.initParts = 4}},
        {"init parts 0", "NumInitParts=0", {.initParts = 1}},
        {"init parts 2.7", "NumInitParts=2.7", {.initParts = 2}},
        {"voices off 1", "VoicesOffOnPatchChange=1", {.voicesOff = 1}},
        {"voices off yes", "VoicesOffOnPatchChange=yes", {.voicesOff = 0}},
        {"paths",
         "OverrideInitPatch=/a b/Init.svp\nPatchDir=/p/q",
         {.overrideInitPatch = "/a b/Init.svp", .patchDir = "/p/q"}},
        {"value keeps its own =", "PatchDir=a=b", {.patchDir = "a=b"}},
        {"line without = is ignored", "junk\nTheme=2\n=\n", {.theme = 2}},
        {"300-character line is read past",
         "Theme=2\n" + line300 + "\nMeterRefreshRate=20\nNumInitParts=3",
         {.initParts = 3, .theme = 2, .meterRate = 20}},
        {"255-character line is read past",
         "Theme=2\n" + line255 + "\nMeterRefreshRate=20",
         {.theme = 2, .meterRate = 20}},
        {"long path line is read whole",
         pathLine256 + "\nTheme=1",
         {.overrideInitPatch = pathLine256.substr(18), .theme = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Instance does not reset the process-wide scale. Without this call the 1.5 read by
        // the "scale 1.5e0x" case would still be there in the next case, which expects 1.
        resetGuiSettings();
        Instance instance;
        instance.prefs.readFromText(c.text);
        expectValues(instance.values(), c.expected);
    }
}

// A host may run with a locale whose decimal point is a comma: the scale factor keeps its point
// both ways.
TEST_F(GlobalPrefsTest, TheScaleFactorKeepsItsPointUnderACommaLocale)
{
    // Declared outside the block so that the checks run after the CommaLocale object is gone.
    float read = 0.0f;
    std::string written;
    {
        const testsupport::CommaLocale comma;
        if (!comma.active())
            GTEST_SKIP() << "no locale with a decimal comma on this system";
        Instance instance;
        instance.prefs.readFromText("ScaleFactor=1.25\n");
        read = Controls::getScaleFactor();
        // Differs from the value just read, so the text written cannot be an echo of the text that
        // came in.
        Controls::setScaleFactor(1.5f);
        written = instance.prefs.writeToText();
    }
    EXPECT_FLOAT_EQ(read, 1.25f);
    EXPECT_NE(written.find("\nScaleFactor=1.5\n"), std::string::npos) << written;
}

// Moves the values off their defaults first, so that a reset would show. A missing wheel key
// counts as 1, which is why both wheels go from 0 to 1 while the others stay.
TEST_F(GlobalPrefsTest, AbsentKeysLeaveValuesButWheelsBecomeTrue)
{
    Instance instance;
    instance.prefs.getWheelParam(0).setInt(0, &s_edit);
    instance.prefs.getWheelParam(1).setInt(0, &s_edit);
    instance.settings.setOverrideInitPatchPath("/o.svp");
    // Takes the part count itself: 3 means three parts, whereas getChoiceText(3) counts from 0 and
    // names four.
    instance.settings.getInitPartsParam().setValue(3, &s_edit);
    instance.settings.setPatchFolder("/patches");
    instance.settings.getVoicesOffParam().setInt(1, &s_edit);
    Controls::setScaleFactor(1.5f);
    instance.prefs.getThemeParam().setInt(2, &s_edit);
    instance.prefs.getMeterRefreshRateParam().setValue(20, &s_edit);

    instance.prefs.readFromText("Unknown=1\n");
    expectValues(instance.values(), {.wheel0 = 1,
                                     .wheel1 = 1,
                                     .overrideInitPatch = "/o.svp",
                                     .initParts = 3,
                                     .patchDir = "/patches",
                                     .voicesOff = 1,
                                     .scale = 1.5f,
                                     .theme = 2,
                                     .meterRate = 20});
}

TEST_F(GlobalPrefsTest, PatchDirSetsBothPatchFolders)
{
    Instance instance;
    instance.prefs.readFromText("PatchDir=/my patches\n");
    EXPECT_EQ(Patch::systemNarrowFromPath(instance.settings.getScannedPatchFolder()), "/my patches");
    EXPECT_EQ(Patch::systemNarrowFromPath(instance.settings.getPatchFolder()), "/my patches");
}

// The theme is locked, yet it takes the value 3, because reading sends its changes with
// bIgnoreLock set. Listeners see the same context as for a single edit by the user.
TEST_F(GlobalPrefsTest, ReadingSetsAsTheEditorDoesPastLocks)
{
    Instance instance;
    RecordingListener listener;
    instance.prefs.getThemeParam().addListener(&listener);
    instance.prefs.getThemeParam().setLocked(true, false);

    instance.prefs.readFromText("Theme=3\nMeterRefreshRate=30\n");
    EXPECT_EQ(instance.prefs.getThemeParam().getValue(), 3);
    // Has to be an ASSERT, because the next line takes the first recorded context and needs one to
    // exist.
    ASSERT_EQ(listener.changes.size(), 1u);  // the unchanged meter rate tells nobody
    const ParamChangeContext& c = listener.contexts[0];
    EXPECT_EQ(c.origin, ParamChangeContext::Origin::Editor);
    EXPECT_EQ(c.reason, ParamChangeContext::Reason::UserEdit);
    EXPECT_EQ(c.scope, ParamChangeContext::Scope::Single);
    EXPECT_TRUE(c.bIgnoreLock);
    EXPECT_FALSE(c.bAsync);
    EXPECT_EQ(c.updateContext.type, UpdateContext::Type::ValueChange);
    EXPECT_TRUE(c.updateContext.bInval);
}

// Wheel parameter 0 drives the flag for value controls and parameter 1 the one for lists; the
// value 1 means that down is positive.
TEST_F(GlobalPrefsTest, WheelParametersDriveTheProcessWideFlags)
{
    Instance first;
    first.prefs.readFromText("MouseWheelDownIsPositive0=0\nMouseWheelDownIsPositive1=1\n");
    EXPECT_FALSE(Controls::isWheelDownPositive(WheelTarget::ValueControls));
    EXPECT_TRUE(Controls::isWheelDownPositive(WheelTarget::Lists));

    // An edit in the settings dialog reaches the flags through the group's own listener.
    first.prefs.getWheelParam(1).setInt(0, &s_edit);
    EXPECT_FALSE(Controls::isWheelDownPositive(WheelTarget::Lists));
    // The normalised value 1.0 stands for the upper of the two choices, so this route must reach
    // the flag just as setInt does.
    first.prefs.getWheelParam(0).setNormalised(1.0f, &s_edit);
    EXPECT_TRUE(Controls::isWheelDownPositive(WheelTarget::ValueControls));
    EXPECT_EQ(first.prefs.getWheelParam(0).getValueText(3), "Positive");
    EXPECT_EQ(first.prefs.getWheelParam(1).getValueText(3), "Negative");

    // A second instance that reads a file without the keys sets its own values, and the flags
    // follow them although its parameters did not change.
    Instance second;
    // At this point the flag for lists is false and the one for value controls is true, so it is
    // the lists flag that shows the effect of this read.
    second.prefs.readFromText("");
    EXPECT_TRUE(Controls::isWheelDownPositive(WheelTarget::ValueControls));
    EXPECT_TRUE(Controls::isWheelDownPositive(WheelTarget::Lists));
}

TEST_F(GlobalPrefsTest, GroupHoldsItsParametersByName)
{
    Instance instance;
    EXPECT_EQ(instance.prefs.getName(), "Global Prefs");
    EXPECT_EQ(instance.prefs.getParamCount(), 4);
    // Compares addresses: the lookup has to return the group's own parameter and not one that
    // merely looks the same.
    EXPECT_EQ(instance.prefs.findParam("Theme"), &instance.prefs.getThemeParam());
    EXPECT_EQ(instance.prefs.findParam("MeterRefreshRate")->getValueText(3), "30Hz");
    EXPECT_EQ(instance.prefs.getThemeParam().getValueText(3), "A Stunning Solvane");
    EXPECT_EQ(instance.prefs.getThemeParam().getChoiceText(4),
              "I Do Not Appreciate the Splendor of the Solvane");
    EXPECT_EQ(instance.settings.getInitPartsParam().getName(), std::string("# of Init Parts"));
    EXPECT_EQ(instance.settings.getVoicesOffParam().getName(), std::string("Voices Off on Patch Change"));
    EXPECT_EQ(instance.settings.getInitPartsParam().getChoiceText(3), "4");
}

// The empty text sets no scale, so ScaleFactor=1 in the result is what Controls already holds.
TEST_F(GlobalPrefsTest, WritingAfterAnEmptyFileGivesTheDefaults)
{
    Instance instance;
    instance.prefs.readFromText("");
    EXPECT_EQ(instance.prefs.writeToText(), s_defaultFile);
}

TEST_F(GlobalPrefsTest, WrittenValuesReadBack)
{
    Instance source;
    source.prefs.getWheelParam(1).setInt(0, &s_edit);
    source.settings.setOverrideInitPatchPath(Patch::pathFromSystemNarrow("/init dir/My Init.svp"));
    source.settings.getInitPartsParam().setValue(4, &s_edit);
    // The name contains an equals sign between blanks, so a line must be split at its first equals
    // sign and the value kept untrimmed.
    source.settings.setPatchFolder(Patch::pathFromSystemNarrow("/Patches = Mine"));
    source.settings.getVoicesOffParam().setInt(1, &s_edit);
    Controls::setScaleFactor(1.25f);
    source.prefs.getThemeParam().setInt(3, &s_edit);
    source.prefs.getMeterRefreshRateParam().setValue(24, &s_edit);
    const std::string text = source.prefs.writeToText();
    EXPECT_NE(text.find("\nScaleFactor=1.25\n"), std::string::npos);

    Controls::setScaleFactor(1.0f);
    Instance copy;
    copy.prefs.readFromText(text);
    expectValues(copy.values(), source.values());
}

// A host may have set a global locale whose decimal mark is a comma; the file keeps the "C" form.
TEST_F(GlobalPrefsTest, NumbersIgnoreTheHostsLocale)
{
    // Makes a number that goes through the global locale easy to spot: the grouping "\1" puts a
    // separator after each digit, so 25 would come out as 2.5 and 1.75 as 1,75.
    struct CommaMark : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\1"; }
    };
    // The new locale owns the facet and deletes it, so there is no delete here. The call returns
    // the locale that was global before, which is needed to restore it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaMark));
    Instance instance;
    Controls::setScaleFactor(1.75f);
    instance.prefs.getMeterRefreshRateParam().setValue(25, &s_edit);
    const std::string text = instance.prefs.writeToText();
    Controls::setScaleFactor(1.0f);
    instance.prefs.readFromText("ScaleFactor=1.5\n");
    // Restored before the checks, so that neither their messages nor later tests run under the
    // changed locale.
    std::locale::global(previous);

    EXPECT_NE(text.find("\nScaleFactor=1.75\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMeterRefreshRate=25\n"), std::string::npos) << text;
    EXPECT_EQ(Controls::getScaleFactor(), 1.5f);
}

TEST_F(GlobalPrefsTest, FileRoundTripWithTextModeLines)
{
    Instance source;
    source.prefs.setFilePath(folder / GlobalPrefs::s_fileName);
    source.prefs.getThemeParam().setInt(1, &s_edit);
    source.settings.getVoicesOffParam().setInt(1, &s_edit);
    ASSERT_TRUE(source.prefs.write());

    // Binary mode shows the line ends as they are stored; text mode on Windows would turn \r\n
    // into \n and hide what is checked below.
    std::ifstream raw(folder / GlobalPrefs::s_fileName, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
#ifdef _WIN32
    EXPECT_NE(bytes.find("VoicesOffOnPatchChange=1\r\nScaleFactor"), std::string::npos) << bytes;
#else
    EXPECT_NE(bytes.find("VoicesOffOnPatchChange=1\nScaleFactor"), std::string::npos) << bytes;
#endif

    Instance copy;
    copy.prefs.setFilePath(folder / GlobalPrefs::s_fileName);
    copy.prefs.read();
    expectValues(copy.values(), source.values());
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

// The file is written in binary mode so that it has the same bytes on every platform. If the \r
// stayed in the value, "1\r" would not be the exact 1 a switch needs, and the folder would end in
// a control character.
TEST_F(GlobalPrefsTest, CarriageReturnsBeforeNewlinesAreNotPartOfValues)
{
    {
        std::ofstream os(folder / GlobalPrefs::s_fileName, std::ios::binary);
        os << "MouseWheelDownIsPositive0=0\r\nVoicesOffOnPatchChange=1\r\nPatchDir=/p\r\n";
    }
    Instance instance;
    instance.prefs.setFilePath(folder / GlobalPrefs::s_fileName);
    instance.prefs.read();
    expectValues(instance.values(), {.wheel0 = 0, .patchDir = "/p", .voicesOff = 1});
}

// Reading a missing file acts like reading empty text, so wheel 0, set to 0 beforehand, is 1
// again. Writing reports failure and does not create the missing folder.
TEST_F(GlobalPrefsTest, MissingOrUnsetFileReadsAsEmpty)
{
    Instance instance;
    instance.prefs.getWheelParam(0).setInt(0, &s_edit);
    instance.prefs.setFilePath(folder / "absent" / GlobalPrefs::s_fileName);
    instance.prefs.read();
    expectValues(instance.values(), {});
    EXPECT_FALSE(instance.prefs.write());
    EXPECT_FALSE(fs::exists(folder / "absent"));

    // No setFilePath was called here, so there is nowhere to write and write() must say so.
    Instance unset;
    EXPECT_FALSE(unset.prefs.write());
}

TEST_F(GlobalPrefsTest, ReadOnlyFileIsLeftAsItWas)
{
    const fs::path path = folder / GlobalPrefs::s_fileName;
    {
        // The block closes the stream, so the text is on disk before the write permission is taken
        // away.
        std::ofstream os(path);
        os << "Theme=2\n";
    }
    // Removes the write bits and leaves the other permissions alone, so the file can still be read
    // for the check at the end.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Instance instance;
    instance.prefs.setFilePath(path);
    EXPECT_FALSE(instance.prefs.write());
    EXPECT_EQ(Patch::readTextFile(path), "Theme=2\n");
}

// A file a user saved in UTF-8, byte order mark and all, names folders by their own letters, and
// writing it back keeps them.
TEST_F(GlobalPrefsTest, PathsWrittenInUtf8ReadAsTheUserWroteThem)
{
    // Hides the fixture's folder of the same name; this test works on text alone. The letters are
    // escapes, so the encoding of the source file does not matter.
    const std::u8string folder = u8"/\u0431\u0438\u0431\u043b\u0438\u043e\u0442\u0435\u043a\u0430 \u97f3";
    const std::u8string init = u8"/Caf\u00e9/Init.svp";
    // The first three bytes are the UTF-8 byte order mark. PatchDir follows directly, so the key
    // is recognised only if the mark is dropped. The char8_t strings are copied through iterators
    // because they do not convert to std::string.
    const std::string text = "\xEF\xBB\xBFPatchDir=" + std::string(folder.begin(), folder.end()) +
                             "\nOverrideInitPatch=" + std::string(init.begin(), init.end()) + "\nTheme=2\n";
    Instance instance;
    instance.prefs.readFromText(text);
    EXPECT_EQ(instance.settings.getPatchFolder(), fs::path(folder));
    EXPECT_EQ(instance.settings.getScannedPatchFolder(), fs::path(folder));
    EXPECT_EQ(instance.settings.getOverrideInitPatchPath(), fs::path(init));
    EXPECT_EQ(instance.prefs.getThemeParam().getValue(), 2) << "a first key behind the mark";
    Instance copy;
    copy.prefs.readFromText(instance.prefs.writeToText());
    EXPECT_EQ(copy.settings.getPatchFolder(), fs::path(folder));
    EXPECT_EQ(copy.settings.getOverrideInitPatchPath(), fs::path(init));
}

#ifdef _WIN32
// A file the plug-in wrote in the ANSI code page before reads as it did.
TEST_F(GlobalPrefsTest, PathsInTheAnsiCodePageStillRead)
{
    // The byte E9 is é in code page 1252 but may be another letter elsewhere. Followed by a
    // newline it is not valid UTF-8, so the text cannot be taken for that encoding.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page is " << GetACP();
    Instance instance;
    instance.prefs.readFromText("PatchDir=C:\\Caf\xE9\n");
    EXPECT_EQ(instance.settings.getPatchFolder().wstring(), L"C:\\Caf\u00e9");
}

// Paths are wide; the file holds them in the ANSI code page, and a path that code page can hold
// comes back as it was.
TEST_F(GlobalPrefsTest, WidePathsRoundTripThroughTheNarrowEncoding)
{
    Instance source;
    source.settings.setPatchFolder(fs::path(L"C:\\Patches\\Caf\u00e9"));
    Instance copy;
    copy.prefs.readFromText(source.prefs.writeToText());
    EXPECT_EQ(copy.settings.getPatchFolder().wstring(), L"C:\\Patches\\Caf\u00e9");
}
#endif

}  // namespace
