#pragma once

// The binary interface between a VST 2.4 host and a plug-in: the records the
// two hand each other, the numbers of the calls in both directions and their
// flags. Every field has a fixed width (pointer-sized integers follow the
// pointer, 64 bits here; nothing is a `long`, which is 32 bits on Win64 and 64
// on Linux), so the layout is the same in the Windows build and the native
// build that tests it. The names are the interface's own, so they stay plain C
// constants rather than the house's scoped enumerations: hosts and plug-ins in
// the wild speak of `effOpen` and `audioMasterAutomate`.

#include <cstddef>
#include <cstdint>

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
using VstInt64 = std::int64_t;
using VstIntPtr = std::intptr_t;

static_assert(sizeof(VstIntPtr) == sizeof(void*), "pointer-sized integers follow the pointer");
static_assert(sizeof(void*) == 8, "the interface is built for 64-bit processes only");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double precision");

// The four characters 'VstP', first character in the most significant byte.
inline constexpr VstInt32 kEffectMagic = 0x56737450;
// The interface version both sides report (audioMasterVersion,
// effGetVstVersion).
inline constexpr VstInt32 kVstVersion = 2400;

// Four characters packed as the interface packs unique IDs: the first in the
// most significant byte.
constexpr VstInt32 vstFourCharCode(const char (&text)[5])
{
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}
static_assert(vstFourCharCode("VstP") == kEffectMagic);

// Text field sizes, zero byte included, that hosts are expected to provide at
// least.
inline constexpr int kVstMaxProgNameLen = 24;
inline constexpr int kVstMaxParamStrLen = 8;
inline constexpr int kVstMaxVendorStrLen = 64;
inline constexpr int kVstMaxProductStrLen = 64;
inline constexpr int kVstMaxEffectNameLen = 32;
inline constexpr int kVstMaxLabelLen = 64;
inline constexpr int kVstMaxShortLabelLen = 8;
inline constexpr int kVstMaxCategLabelLen = 24;

struct AEffect;

using AudioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// The record a plug-in hands the host; the host reaches everything else through
// its entries.
struct AEffect
{
    VstInt32 magic;                    // kEffectMagic
    AEffectDispatcherProc dispatcher;  // every opcode of EffectOpcode
    AEffectProcessProc process;        // accumulating audio entry of old hosts
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;          // EffectFlags
    VstIntPtr resvd1;        // the host's own
    VstIntPtr resvd2;        // the host's own
    VstInt32 initialDelay;   // latency in frames
    VstInt32 realQualities;  // unused
    VstInt32 offQualities;   // unused
    float ioRatio;           // unused
    void* object;            // the plug-in's own object
    void* user;              // free for the plug-in's user
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(AEffect) == 192);

enum EffectFlags : VstInt32
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Calls from the host to the plug-in's dispatcher. Numbers that old versions of
// the interface used and 2.4 retired are left out, so a call with one of them
// reaches no handler.
enum EffectOpcode : VstInt32
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,       // value: program
    effGetProgram = 3,       // returns the program
    effSetProgramName = 4,   // ptr: text
    effGetProgramName = 5,   // ptr: text of kVstMaxProgNameLen
    effGetParamLabel = 6,    // index, ptr: text of kVstMaxParamStrLen
    effGetParamDisplay = 7,  // index, ptr: text of kVstMaxParamStrLen
    effGetParamName = 8,     // index, ptr: text
    effSetSampleRate = 10,   // opt: rate
    effSetBlockSize = 11,    // value: largest block
    effMainsChanged = 12,    // value: 0 suspend, 1 resume
    effEditGetRect = 13,     // ptr: ERect** to fill
    effEditOpen = 14,        // ptr: parent window
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,               // index: 1 one program, 0 bank; ptr: void** to fill; returns the size
    effSetChunk = 24,               // index as above; value: size; ptr: data
    effProcessEvents = 25,          // ptr: VstEvents*
    effCanBeAutomated = 26,         // index
    effString2Parameter = 27,       // index, ptr: text
    effGetProgramNameIndexed = 29,  // index: program, value: category, ptr: text
    effGetInputProperties = 33,     // index, ptr: VstPinProperties*
    effGetOutputProperties = 34,    // index, ptr: VstPinProperties*
    effGetPlugCategory = 35,        // returns PlugCategory
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,         // value: on or off
    effGetEffectName = 45,     // ptr: text of kVstMaxEffectNameLen
    effGetVendorString = 47,   // ptr: text of kVstMaxVendorStrLen
    effGetProductString = 48,  // ptr: text of kVstMaxProductStrLen
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,  // ptr: capability text; returns 1 yes, 0 don't know, -1 no
    effGetTailSize = 52,
    effGetParameterProperties = 56,  // index, ptr: VstParameterProperties*
    effGetVstVersion = 58,
    effEditKeyDown = 59,  // index: character, value: virtual key, opt: modifiers
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,  // value: mode
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,  // value: 0 single, 1 double
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Calls from the plug-in to the host's callback.
enum AudioMasterOpcode : VstInt32
{
    audioMasterAutomate = 0,  // index, opt: normalised value
    audioMasterVersion = 1,   // returns the host's interface version (2400)
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,        // value: VstTimeInfoFlags wanted; returns VstTimeInfo*
    audioMasterProcessEvents = 8,  // ptr: VstEvents*
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,  // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,  // returns VstProcessLevel
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,  // index
    audioMasterEndEdit = 44,    // index
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
};

enum VstProcessLevel : VstInt32
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,      // the host's user-interface thread
    kVstProcessLevelRealtime = 2,  // the audio thread
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

enum VstPlugCategory : VstInt32
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

enum VstEventType : VstInt32
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The common head of every event; `byteSize` counts the bytes after the first
// two fields.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;  // frame offset inside the coming block
    VstInt32 flags;
    char data[16];
};
static_assert(sizeof(VstEvent) == 32);

inline constexpr VstInt32 kVstMidiEventIsRealtime = 1;

struct VstMidiEvent
{
    VstInt32 type;      // kVstMidiType
    VstInt32 byteSize;  // sizeof(VstMidiEvent)
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;  // in frames, 0 when unknown
    VstInt32 noteOffset;
    char midiData[4];  // status, data 1, data 2, 0
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(sizeof(VstMidiEvent) == 32);

struct VstMidiSysexEvent
{
    VstInt32 type;  // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(sizeof(VstMidiSysexEvent) == 48);

// A list of events; the host allocates as many pointers as it has events (the
// two are a minimum).
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstEvents) == 32);

enum VstTimeInfoFlags : VstInt32
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

struct VstTimeInfo
{
    double samplePos;  // frames since the song's start, at the block's first frame
    double sampleRate;
    double nanoSeconds;  // system time
    double ppqPos;       // quarter notes since the song's start
    double tempo;        // beats per minute
    double barStartPos;  // quarter-note position of the current bar's start
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;  // VstTimeInfoFlags
};
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstTimeInfo) == 88);

enum VstParameterFlags : VstInt32
{
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;  // VstParameterFlags
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;  // 1-based; 0 means none
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(sizeof(VstParameterProperties) == 152);

enum VstPinPropertiesFlags : VstInt32
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// Speaker arrangement types used in VstPinProperties::arrangementType.
enum VstSpeakerArrangementType : VstInt32
{
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;            // VstPinPropertiesFlags
    VstInt32 arrangementType;  // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstPinProperties) == 128);

// The editor's rectangle in pixels.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};
static_assert(sizeof(ERect) == 8);

// A key press handed to the editor by effEditKeyDown and effEditKeyUp.
struct VstKeyCode
{
    VstInt32 character;
    unsigned char virt;      // virtual key code, 0 for a character
    unsigned char modifier;  // modifier bits
};
static_assert(sizeof(VstKeyCode) == 8);

// VstKeyCode::virt: the interface's own key numbers, not the system's virtual keys.
enum VstVirtualKey : unsigned char
{
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_HELP,
    VKEY_NUMPAD0,
    VKEY_NUMPAD9 = VKEY_NUMPAD0 + 9,
    VKEY_MULTIPLY,
    VKEY_ADD,
    VKEY_SEPARATOR,
    VKEY_SUBTRACT,
    VKEY_DECIMAL,
    VKEY_DIVIDE,
    VKEY_F1,
    VKEY_F2,
    VKEY_F12 = VKEY_F1 + 11,
    VKEY_NUMLOCK,
    VKEY_SCROLL,
    VKEY_SHIFT,
    VKEY_CONTROL,
    VKEY_ALT,
    VKEY_EQUALS,
};
static_assert(VKEY_MULTIPLY == 34 && VKEY_DIVIDE == 39 && VKEY_F2 == 41 && VKEY_EQUALS == 57);

// VstKeyCode::modifier bits.
enum VstModifierKey : unsigned char
{
    MODIFIER_SHIFT = 1,
    MODIFIER_ALTERNATE = 2,
    MODIFIER_COMMAND = 4,
    MODIFIER_CONTROL = 8,
};

// The entry a plug-in exports as "VSTPluginMain" (and "main").
using VstPluginEntry = AEffect* (*)(AudioMasterCallback host);
