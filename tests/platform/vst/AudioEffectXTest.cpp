/*
 * Drives a plug-in through the AEffect record as a VST 2 host does, and checks traffic both ways.
 * Host calls go through the dispatcher or the record's function pointers to a virtual, which
 * LoggingEffect or LoggingEditor writes into its log. Calls from the plug-in go to recordingHost,
 * which stores them in s_hostCalls, shared by the tests and cleared in SetUp. A plug-in is made
 * with new and ended with effClose, which deletes it, so neither pointer may be used afterwards.
 * Editors live on the stack of a test and are detached before it ends.
 */
#include "platform/vst/AudioEffectX.h"
#include "platform/vst/AEffEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A plug-in that writes every call it receives into a log, so a test sees which
// virtual an opcode reached and with which arguments.
class LoggingEffect : public AudioEffectX
{
public:
    // Gives the record 4 programs and 3 parameters, the counts that the record test expects.
    LoggingEffect(AudioMasterCallback host, bool* pDestroyed = nullptr)
        : AudioEffectX(host, 4, 3), _pDestroyed(pDestroyed)
    {
        // Adds effFlagsIsSynth to the record's flags; effFlagsCanReplacing is there without any
        // call from this class.
        isSynth();
    }
    // Reports through a flag outside the object, since the object cannot be asked once it is
    // deleted.
    ~LoggingEffect() override
    {
        if (_pDestroyed)
            *_pDestroyed = true;
    }

    std::vector<std::string> log;

    void note(const std::string& call) { log.push_back(call); }
    // Shortens a number so that expected log lines are easy to write. std::to_string gives six
    // decimals, so 0.75 arrives as 0.750000 and loses its last four zeros. For 96000.000000 the
    // search stops at the point, which keeps the zeros before it, and then the point goes too.
    static std::string num(double v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s;
    }

    void open() override { note("open"); }
    void close() override { note("close"); }
    void suspend() override { note("suspend"); }
    void resume() override { note("resume"); }
    void setSampleRate(float rate) override { note("setSampleRate " + num(rate)); }
    void setBlockSize(VstInt32 n) override { note("setBlockSize " + num(n)); }
    // Marks the first frame of two outputs with opposite values, so a test sees that its own
    // buffers arrived and in which order. The inputs are not read, which lets the tests pass null
    // for them; outputs needs at least two channels.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        note("processReplacing " + num(frames));
        outputs[0][0] = 0.25f;
        outputs[1][0] = -0.25f;
    }
    void setParameter(VstInt32 index, float value) override
    {
        note("setParameter " + num(index) + " " + num(value));
    }
    // The answer contains the index, so a wrong index shows: parameter 1 gives 1.5.
    float getParameter(VstInt32 index) override { return 0.5f + static_cast<float>(index); }
    VstInt32 getProgram() override { return 2; }
    void setProgram(VstInt32 program) override { note("setProgram " + num(program)); }
    void setProgramName(char* name) override { note(std::string("setProgramName ") + name); }
    void getProgramName(char* name) override { std::strcpy(name, "Current"); }
    void getParameterLabel(VstInt32 index, char* text) override
    {
        std::strcpy(text, ("dB" + num(index)).c_str());
    }
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        std::strcpy(text, ("D" + num(index)).c_str());
    }
    void getParameterName(VstInt32 index, char* text) override
    {
        std::strcpy(text, ("P" + num(index)).c_str());
    }
    // Hands out the address of a member, so the memory stays with the plug-in and is valid only
    // while it lives. The size 5 leaves out the terminating zero of "state".
    VstInt32 getChunk(void** data, bool bPreset) override
    {
        note(std::string("getChunk ") + (bPreset ? "preset" : "bank"));
        *data = _chunk;
        return 5;
    }
    // Takes exactly size bytes and looks for no terminator, so the log shows whether the host's
    // size came through.
    VstInt32 setChunk(void* data, VstInt32 size, bool bPreset) override
    {
        note("setChunk " + std::string(static_cast<char*>(data), size) + (bPreset ? " preset" : " bank"));
        return 1;
    }
    VstInt32 processEvents(VstEvents* events) override
    {
        note("processEvents " + num(events->numEvents));
        return 1;
    }
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override
    {
        // The category is logged first, although the opcode carries it in value and the program in
        // index: index 5 with value -1 logs "-1 5".
        note("getProgramNameIndexed " + num(category) + " " + num(index));
        std::strcpy(text, "Prog");
        return true;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* pin) override
    {
        note("getOutputProperties " + num(index));
        // Accepts only outputs 0 and 1, so a test can see both a yes and a no come back through
        // the dispatcher.
        return index < 2;
    }
    bool getParameterProperties(VstInt32 index, VstParameterProperties* props) override
    {
        note("getParameterProperties " + num(index));
        props->category = 1;
        return true;
    }
    // The comma drops the pointer that strcpy returns and answers true; the next two methods do
    // the same.
    bool getEffectName(char* text) override { return std::strcpy(text, "Logger"), true; }
    bool getVendorString(char* text) override { return std::strcpy(text, "Vendor"), true; }
    bool getProductString(char* text) override { return std::strcpy(text, "Product"), true; }
    // Answers -1 and not 0 for other texts, which shows that a negative result passes the
    // dispatcher unchanged.
    VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstEvents") == 0 ? 1 : -1; }
    bool beginSetProgram() override { return note("beginSetProgram"), true; }
    bool endSetProgram() override { return note("endSetProgram"), true; }
    VstInt32 startProcess() override { return note("startProcess"), 0; }
    VstInt32 stopProcess() override { return note("stopProcess"), 0; }

private:
    // Belongs to the test and may be null; the flag must outlive the plug-in, because the
    // destructor writes to it.
    bool* _pDestroyed;
    char _chunk[6] = "state";
};

// One call as the host received it. The effect and the data pointer are left out, so the tests
// compare only the four numbers.
struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};
// Global because the host callback is a plain function with no object to store into.
std::vector<HostCall> s_hostCalls;
// Only its address matters: getTimeInfo must return this very object.
VstTimeInfo s_time{};

// Stands for the host. Three queries get an answer of their own that a test can recognise, and any
// other opcode gets 1, so calls that ask for success are told yes.
VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt)
{
    s_hostCalls.push_back({opcode, index, value, opt});
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetTime:
        // The callback can return only an integer, so the pointer travels as one and the plug-in
        // side turns it back.
        return reinterpret_cast<VstIntPtr>(&s_time);
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelRealtime;
    default:
        return 1;
    }
}

class AudioEffectXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the plug-in is built, so a host call made during construction would stay
        // in the list and upset the exact comparison in HostCallsCarryTheirArguments.
        s_hostCalls.clear();
        // Made with new because effClose deletes it; a plug-in on the stack would be destroyed
        // twice.
        _pPlugin = new LoggingEffect(&recordingHost);
        _pEffect = _pPlugin->getAeffect();
    }
    void TearDown() override
    {
        // This is the delete for the plug-in made in SetUp. A test that closed it itself would
        // have to set _pEffect to null.
        if (_pEffect)
            _pEffect->dispatcher(_pEffect, effClose, 0, 0, nullptr, 0.0f);
    }
    VstIntPtr call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f)
    {
        return _pEffect->dispatcher(_pEffect, opcode, index, value, ptr, opt);
    }
    // An empty log gives an empty text, so a call that reached nothing fails the comparison
    // instead of reading the back of an empty vector.
    std::string lastCall() const { return _pPlugin->log.empty() ? "" : _pPlugin->log.back(); }

    LoggingEffect* _pPlugin = nullptr;
    AEffect* _pEffect = nullptr;
};

}  // namespace

TEST_F(AudioEffectXTest, RecordDescribesThePlugIn)
{
    EXPECT_EQ(_pEffect->magic, 0x56737450);
    EXPECT_EQ(_pEffect->object, _pPlugin);
    EXPECT_EQ(AudioEffect::fromAEffect(_pEffect), _pPlugin);
    EXPECT_EQ(_pEffect->numPrograms, 4);
    EXPECT_EQ(_pEffect->numParams, 3);
    EXPECT_EQ(_pEffect->flags, effFlagsCanReplacing | effFlagsIsSynth);
    EXPECT_NE(_pEffect->process, nullptr);
    EXPECT_NE(_pEffect->processReplacing, nullptr);
    EXPECT_NE(_pEffect->processDoubleReplacing, nullptr);

    _pPlugin->setUniqueID(vstFourCharCode("TQX7"));
    // The first character goes into the highest byte: T, Q, X and 7 are 0x54, 0x51, 0x58 and 0x37.
    EXPECT_EQ(static_cast<std::uint32_t>(_pEffect->uniqueID), 0x54515837u);
    _pPlugin->programsAreChunks(true);
    _pPlugin->setNumPrograms(256);
    _pPlugin->setNumInputs(0);
    AEffEditor editor(_pPlugin);
    _pPlugin->setEditor(&editor);
    // Each setter adds its own bit and keeps those already set, so the two flags from construction
    // are still there.
    EXPECT_EQ(_pEffect->flags,
              effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks | effFlagsHasEditor);
    EXPECT_EQ(_pEffect->numPrograms, 256);
    EXPECT_EQ(_pPlugin->getNumPrograms(), 256);
    EXPECT_EQ(_pEffect->numInputs, 0);
    // Clears the editor bit again, and also drops the pointer before the local editor goes out of
    // scope; TearDown closes the plug-in after that.
    _pPlugin->setEditor(nullptr);
    EXPECT_EQ(_pEffect->flags & effFlagsHasEditor, 0);
}

TEST_F(AudioEffectXTest, OpcodesReachTheirVirtuals)
{
    char text[64] = "Bright";
    VstEvents events{};
    events.numEvents = 2;
    VstParameterProperties props{};
    VstPinProperties pin{};
    struct Case
    {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        void* ptr;
        float opt;
        const char* expectedCall;
        VstIntPtr expectedResult;
    };
    // Each row gives the four arguments, the log line and the dispatcher's answer. The rows show
    // where an argument travels: the sample rate in opt, the program number and block size in
    // value, the pin and parameter number in index. effMainsChanged chooses by value, 1 for resume
    // and 0 for suspend. Virtuals that return nothing answer 0.
    const Case cases[] = {
        {effOpen, 0, 0, nullptr, 0.0f, "open", 0},
        {effSetProgram, 0, 7, nullptr, 0.0f, "setProgram 7", 0},
        {effSetProgramName, 0, 0, text, 0.0f, "setProgramName Bright", 0},
        {effSetSampleRate, 0, 0, nullptr, 96000.0f, "setSampleRate 96000", 0},
        {effSetBlockSize, 0, 512, nullptr, 0.0f, "setBlockSize 512", 0},
        {effMainsChanged, 0, 1, nullptr, 0.0f, "resume", 0},
        {effMainsChanged, 0, 0, nullptr, 0.0f, "suspend", 0},
        {effProcessEvents, 0, 0, &events, 0.0f, "processEvents 2", 1},
        {effGetProgramNameIndexed, 5, -1, text, 0.0f, "getProgramNameIndexed -1 5", 1},
        {effGetOutputProperties, 1, 0, &pin, 0.0f, "getOutputProperties 1", 1},
        {effGetOutputProperties, 2, 0, &pin, 0.0f, "getOutputProperties 2", 0},
        {effGetParameterProperties, 2, 0, &props, 0.0f, "getParameterProperties 2", 1},
        {effBeginSetProgram, 0, 0, nullptr, 0.0f, "beginSetProgram", 1},
        {effEndSetProgram, 0, 0, nullptr, 0.0f, "endSetProgram", 1},
        {effStartProcess, 0, 0, nullptr, 0.0f, "startProcess", 0},
        {effStopProcess, 0, 0, nullptr, 0.0f, "stopProcess", 0},
    };
    for (const Case& c : cases) {
        // Without this, an opcode that reached no virtual would be compared with the line of the
        // row before.
        _pPlugin->log.clear();
        EXPECT_EQ(call(c.opcode, c.index, c.value, c.ptr, c.opt), c.expectedResult) << c.expectedCall;
        EXPECT_EQ(lastCall(), c.expectedCall);
    }
}

TEST_F(AudioEffectXTest, QueriesAnswerThroughTheDispatcher)
{
    char text[256];
    struct Case
    {
        VstInt32 opcode;
        VstInt32 index;
        const char* expectedText;
    };
    const Case textCases[] = {
        {effGetProgramName, 0, "Current"},   {effGetParamLabel, 1, "dB1"},
        {effGetParamDisplay, 2, "D2"},       {effGetParamName, 0, "P0"},
        {effGetEffectName, 0, "Logger"},     {effGetVendorString, 0, "Vendor"},
        {effGetProductString, 0, "Product"},
    };
    for (const Case& c : textCases) {
        // Wipes the previous answer, so a query that writes nothing leaves an empty string and
        // fails instead of passing on old text.
        std::memset(text, 0, sizeof text);
        call(c.opcode, c.index, 0, text);
        EXPECT_STREQ(text, c.expectedText);
    }
    EXPECT_EQ(call(effGetProgram), 2);
    EXPECT_EQ(call(effGetVstVersion), 2400);
    // LoggingEffect does not override this query or the next two, so the answers come from the
    // base class.
    EXPECT_EQ(call(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(call(effGetVendorVersion), 1);
    EXPECT_EQ(call(effCanBeAutomated, 0), 1);
    std::strcpy(text, "receiveVstEvents");
    EXPECT_EQ(call(effCanDo, 0, 0, text), 1);
    std::strcpy(text, "bypass");
    EXPECT_EQ(call(effCanDo, 0, 0, text), -1);
    // An opcode that the dispatcher does not know answers 0.
    EXPECT_EQ(call(9999), 0);
    EXPECT_EQ(call(effEditGetRect), 0);  // no editor
}

TEST_F(AudioEffectXTest, ChunkCallsCarryPresetFlagAndSize)
{
    void* pData = nullptr;
    // Index 1 asks for the current preset and 0 for the whole bank. The size is the result of the
    // call, and the data address comes back through the pointer argument.
    EXPECT_EQ(call(effGetChunk, 1, 0, &pData), 5);
    EXPECT_EQ(lastCall(), "getChunk preset");
    EXPECT_EQ(std::string(static_cast<char*>(pData), 5), "state");
    EXPECT_EQ(call(effGetChunk, 0, 0, &pData), 5);
    EXPECT_EQ(lastCall(), "getChunk bank");

    char bytes[] = "abcdef";
    // The value argument is the size: 3 of the 6 letters are passed on, so the log shows "abc".
    EXPECT_EQ(call(effSetChunk, 0, 3, bytes), 1);
    EXPECT_EQ(lastCall(), "setChunk abc bank");
}

TEST_F(AudioEffectXTest, MissingHostMemoryIsRefusedNotTouched)
{
    // These opcodes read or write through the pointer argument. The dispatcher must answer 0
    // itself, because several of the virtuals above would copy a text straight to the null
    // address.
    const VstInt32 needPointer[] = {effSetProgramName,
                                    effGetProgramName,
                                    effGetParamLabel,
                                    effGetParamDisplay,
                                    effGetParamName,
                                    effGetChunk,
                                    effSetChunk,
                                    effProcessEvents,
                                    effGetProgramNameIndexed,
                                    effGetOutputProperties,
                                    effGetParameterProperties,
                                    effCanDo,
                                    effGetEffectName,
                                    effGetVendorString,
                                    effGetProductString};
    for (VstInt32 opcode : needPointer) {
        // The 4 is a usable size for effSetChunk, so the null pointer is the only reason left to
        // refuse it.
        EXPECT_EQ(call(opcode, 0, 4, nullptr), 0) << opcode;
    }
    char bytes[4] = "abc";
    // Here the memory is good and the size is not. In setChunk, -1 would turn into a huge unsigned
    // length for the string.
    EXPECT_EQ(call(effSetChunk, 0, -1, bytes), 0);
    // Covers the whole test: no refused call may have reached a virtual that logs.
    EXPECT_TRUE(_pPlugin->log.empty());
}

TEST_F(AudioEffectXTest, RecordEntriesReachTheObject)
{
    float left[4] = {}, right[4] = {};
    float* outputs[2] = {left, right};
    // The record's functions take the record as their first argument and find the object from it.
    _pEffect->processReplacing(_pEffect, nullptr, outputs, 4);
    EXPECT_EQ(lastCall(), "processReplacing 4");
    EXPECT_EQ(left[0], 0.25f);
    EXPECT_EQ(right[0], -0.25f);

    _pEffect->setParameter(_pEffect, 2, 0.75f);
    EXPECT_EQ(lastCall(), "setParameter 2 0.75");
    EXPECT_EQ(_pEffect->getParameter(_pEffect, 1), 1.5f);

    // The accumulating entry of old hosts leaves the buffers alone.
    left[0] = 0.0f;
    // Had this entry run processReplacing, the 0 set just before would now be 0.25.
    _pEffect->process(_pEffect, nullptr, outputs, 4);
    EXPECT_EQ(left[0], 0.0f);
}

TEST_F(AudioEffectXTest, CloseDeletesThePlugIn)
{
    bool bDestroyed = false;
    // A plug-in of its own, because the fixture's one has no flag to report to and is still needed
    // by TearDown.
    auto* pPlugin = new LoggingEffect(&recordingHost, &bDestroyed);
    AEffect* pEffect = pPlugin->getAeffect();
    // After this call pEffect points to freed memory; only the flag outside may still be read.
    EXPECT_EQ(pEffect->dispatcher(pEffect, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(bDestroyed);
}

TEST_F(AudioEffectXTest, HostCallsCarryTheirArguments)
{
    EXPECT_EQ(_pPlugin->getMasterVersion(), 2400);
    // The wanted time fields travel in the value argument, as the expected list below shows.
    EXPECT_EQ(_pPlugin->getTimeInfo(kVstTempoValid), &s_time);
    EXPECT_EQ(_pPlugin->getCurrentProcessLevel(), kVstProcessLevelRealtime);
    EXPECT_TRUE(_pPlugin->beginEdit(3));
    // Does two things: it sets the plug-in's own parameter, checked at the end through the log,
    // and reports the new value to the host in opt.
    _pPlugin->setParameterAutomated(3, 0.5f);
    EXPECT_TRUE(_pPlugin->endEdit(3));
    // The width travels as index and the height as value.
    EXPECT_TRUE(_pPlugin->sizeWindow(640, 480));
    EXPECT_TRUE(_pPlugin->updateDisplay());

    const std::vector<HostCall> expected = {
        {audioMasterVersion, 0, 0, 0.0f},
        {audioMasterGetTime, 0, kVstTempoValid, 0.0f},
        {audioMasterGetCurrentProcessLevel, 0, 0, 0.0f},
        {audioMasterBeginEdit, 3, 0, 0.0f},
        {audioMasterAutomate, 3, 0, 0.5f},
        {audioMasterEndEdit, 3, 0, 0.0f},
        {audioMasterSizeWindow, 640, 480, 0.0f},
        {audioMasterUpdateDisplay, 0, 0, 0.0f},
    };
    // Stops the test if the lengths differ, since the loop reads both lists with one index.
    ASSERT_EQ(s_hostCalls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s_hostCalls[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(s_hostCalls[i].index, expected[i].index) << i;
        EXPECT_EQ(s_hostCalls[i].value, expected[i].value) << i;
        EXPECT_EQ(s_hostCalls[i].opt, expected[i].opt) << i;
    }
    EXPECT_EQ(lastCall(), "setParameter 3 0.5");
}

// With a null callback the queries fall back to null, 0 or false, and the host version to 1. This
// is a plain test without the fixture, so it closes its plug-in itself.
TEST(AudioEffectXNoHost, HostCallsAnswerNothingWithoutACallback)
{
    auto* pPlugin = new LoggingEffect(nullptr);
    EXPECT_EQ(pPlugin->getTimeInfo(kVstTempoValid), nullptr);
    EXPECT_EQ(pPlugin->getCurrentProcessLevel(), 0);
    EXPECT_FALSE(pPlugin->beginEdit(0));
    EXPECT_EQ(pPlugin->getMasterVersion(), 1);
    // The parameter must still be set although there is no host to tell.
    pPlugin->setParameterAutomated(1, 0.25f);
    EXPECT_EQ(pPlugin->log.back(), "setParameter 1 0.25");
    AEffect* pEffect = pPlugin->getAeffect();
    pEffect->dispatcher(pEffect, effClose, 0, 0, nullptr, 0.0f);
}

namespace {

// Logs the calls that reach the editor and passes open and close on to the base class, which keeps
// the window and the open state. getRect writes no log line, so it is missing from the expected
// logs.
class LoggingEditor : public AEffEditor
{
public:
    using AEffEditor::AEffEditor;
    std::vector<std::string> log;
    // getRect gives out the address of this member, so the host's pointer is valid only as long as
    // the editor.
    ERect rect{0, 0, 300, 400};
    // Makes open answer false after the base class has already taken the window, which leaves a
    // state that the caller has to undo.
    bool bFailOpen = false;

    bool getRect(ERect** ppRect) override
    {
        *ppRect = &rect;
        return true;
    }
    bool open(void* pParent) override
    {
        log.push_back("open");
        // Stores the window first, as an editor that fails while building its own window does.
        return AEffEditor::open(pParent) && !bFailOpen;
    }
    void close() override
    {
        log.push_back("close");
        AEffEditor::close();
    }
    void idle() override { log.push_back("idle"); }
    bool onKeyDown(VstKeyCode& key) override
    {
        // The character is logged as its number, so 'a' appears as 97.
        log.push_back("keyDown " + std::to_string(key.character) + " " + std::to_string(key.virt) + " " +
                      std::to_string(key.modifier));
        return true;
    }
    bool setKnobMode(VstInt32 mode) override
    {
        log.push_back("knobMode " + std::to_string(mode));
        return true;
    }
};

}  // namespace

TEST_F(AudioEffectXTest, EditorCallsReachTheEditor)
{
    LoggingEditor editor(_pPlugin);
    _pPlugin->setEditor(&editor);
    // The editor knows its plug-in, and a base editor answers "not used" to a wheel turn.
    AEffEditor& base = editor;
    EXPECT_EQ(base.getEffect(), _pPlugin);
    EXPECT_FALSE(base.onWheel(1.0f));
    // Only the address is used, as a window handle that can be recognised later.
    int parentWindow = 0;
    ERect* pRect = nullptr;
    EXPECT_EQ(call(effEditGetRect, 0, 0, &pRect), 1);
    EXPECT_EQ(pRect, &editor.rect);
    EXPECT_EQ(call(effEditOpen, 0, 0, &parentWindow), 1);
    EXPECT_TRUE(editor.isOpen());
    EXPECT_EQ(editor.getSystemWindow(), &parentWindow);
    call(effEditIdle);
    // The three parts of the key come from three arguments: the character from index, the virtual
    // key from value and the modifier from opt, where 4.0 becomes 4.
    EXPECT_EQ(call(effEditKeyDown, 'a', 0, nullptr, 4.0f), 1);
    EXPECT_EQ(call(effSetEditKnobMode, 0, 2), 1);
    call(effEditClose);
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.log,
              (std::vector<std::string>{"open", "idle", "keyDown 97 0 4", "knobMode 2", "close"}));
    _pPlugin->setEditor(nullptr);
}

TEST_F(AudioEffectXTest, FailedOrSecondOpenLeavesOneWindowOrNone)
{
    LoggingEditor editor(_pPlugin);
    _pPlugin->setEditor(&editor);
    int firstWindow = 0;
    int secondWindow = 0;

    // Close and idle before any open reach nothing.
    EXPECT_EQ(call(effEditClose), 0);
    EXPECT_EQ(call(effEditIdle), 0);
    EXPECT_TRUE(editor.log.empty());

    editor.bFailOpen = true;
    // The base class has stored firstWindow by the time open fails, yet the next two checks want
    // the editor closed and without a window.
    EXPECT_EQ(call(effEditOpen, 0, 0, &firstWindow), 0);
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.getSystemWindow(), nullptr);
    EXPECT_EQ(call(effEditClose), 0);
    // A null parent is refused without asking the editor.
    editor.bFailOpen = false;
    // The editor would now succeed, so the 0 can only come from the null parent.
    EXPECT_EQ(call(effEditOpen, 0, 0, nullptr), 0);

    EXPECT_EQ(call(effEditOpen, 0, 0, &firstWindow), 1);
    // A second open answers 1 but keeps the first window and does not reach the editor again.
    EXPECT_EQ(call(effEditOpen, 0, 0, &secondWindow), 1);
    EXPECT_EQ(editor.getSystemWindow(), &firstWindow);
    EXPECT_EQ(call(effEditClose), 1);
    EXPECT_EQ(call(effEditClose), 0);
    // The first "open" is the failed one and the second is firstWindow. There is one "close", so
    // neither the failed open nor the closes without an open window called the editor's close.
    EXPECT_EQ(editor.log, (std::vector<std::string>{"open", "open", "close"}));
    _pPlugin->setEditor(nullptr);
}
