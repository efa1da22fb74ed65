#pragma once

#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// The main editor window's children at scale 1, free of Windows: every panel, control and label
// in creation order with its identifier, rectangle, style and text, the member each one is, and
// the parameter each bound control takes from the part, the engine's reverb or a modulation
// source. The window creates its children from the first table and binds them from the second.
namespace Editor {

constexpr int s_editorDesignWidth = 1169;
constexpr int s_editorDesignHeight = 668;

// The members of the main window that own a child window; the count of each array member is its
// editorMemberCount.
enum class EditorMember : std::uint8_t
{
    OperatorTabs,
    PartListPanel,
    ModEnvPanel,
    Label,
    VoiceModeSelector,
    MwAmpSlider,
    AmpSrcSelector,
    AmpAmountSlider,
    SourceLamp,
    RateSlider,
    RateModeSelector,
    DelaySlider,
    StartPhaseSelector,
    WaveSelector,
    SnhSmoothingSlider,
    AlgorithmDiagram,
    VoicesSlider,
    UnisonVoicesSlider,
    UnisonDetuneSlider,
    PortamentoModeSlider,
    PortamentoTimeModeSelector,
    PortamentoRateSlider,
    OdModeSlider,
    OdDriveSlider,
    ChorusModeSlider,
    ChorusRateModeSelector,
    ChorusRateSlider,
    ChorusDepthSlider,
    ChorusMixSlider,
    DelayModeSlider,
    DelayTimeModeSelector,
    DelayTimeSlider,
    DelayFeedbackSlider,
    DelayLevelSlider,
    PartReverbSlider,
    ReverbSendSlider,
    ReverbOnSlider,
    ReverbTimeSlider,
    ReverbToneSlider,
    ReverbLevelSlider,
    ModDestSelector,
    ModSourceList,
    ModAmountSlider,
    PitchBendSlider,
    TransposeSlider,
    TuneSlider,
    ScaleSelector,
    ScaleKeySelector,
    CtlSelector,
    PanSlider,
    OversampleSlider,
    BitDepthSlider,
    DitherSwitch,
    VoiceDisplay,
    MidiLed,
    PartLevelSlider,
    OutputMeter,
    PatchSelector,
    SaveButton,
    ResetButton,
    HelpButton,
    RandomPad,
    Count_
};

constexpr int s_labelCount = 43;
constexpr int s_sourceCount = 4;      // LFO1, LFO2, S&H, modulation envelope
constexpr int s_rateSourceCount = 3;  // LFO1, LFO2, S&H
constexpr int s_matrixRowCount = 11;
// How many of a member the window has: the size of its array, 1 for a single member.
int editorMemberCount(EditorMember member);

// Window styles of the table, as Windows defines them.
constexpr std::uint32_t s_styleChild = 0x50000000;    // WS_CHILD | WS_VISIBLE
constexpr std::uint32_t s_styleCentre = 0x00000001;   // SS_CENTER
constexpr std::uint32_t s_styleTabStop = 0x00010000;  // WS_TABSTOP

// Identifiers: the section titles, the algorithm diagram and the command controls.
constexpr std::int32_t s_titleId = 1006;
constexpr std::int32_t s_algorithmId = 1000;
constexpr std::int32_t s_helpId = 1001;
constexpr std::int32_t s_saveId = 1002;
constexpr std::int32_t s_resetId = 1003;
constexpr std::int32_t s_patchSelectorId = 1004;
constexpr std::int32_t s_randomId = 1005;

struct EditorChildPlace
{
    std::int32_t id;
    PixelRect rect;
    std::uint32_t style;
    const char* text;  // null for none; "&&" shows as "&"
    bool bStatic;      // the system's "STATIC" class, else the member's own
    EditorMember member;
    std::uint8_t index;  // into the member's array; 0 for a single member
};

constexpr int s_editorChildCount = 159;
const std::array<EditorChildPlace, s_editorChildCount>& editorChildren();

// Where a bound control's parameters live.
enum class ParamHome : std::uint8_t
{
    Part,          // the part's own parameters
    Source,        // source homeIndex: LFO1, LFO2, S&H, modulation envelope
    Overdrive,     // "FX OD"
    Chorus,        // "FX Chorus"
    Delay,         // "FX Dly"
    EngineReverb,  // the engine's "FX Reverb"
    MatrixRow,     // the modulation matrix row of homeIndex; the names get " k+1"
};

// One bound control: its parameter and, for the matrix sources and amounts, its second one (the
// row's polarity).
struct EditorBinding
{
    EditorMember member;
    std::uint8_t index;
    ParamHome home;
    std::uint8_t homeIndex;  // the source or matrix row
    const char* param;
    const char* secondParam;  // null for none
};

// Every control bound to one parameter, in binding order (the part controls last). The operator
// tabs, the algorithm diagram and the modulation envelope panel bind whole groups and are not in it.
std::span<const EditorBinding> editorBindings();
// The name a binding looks up: its parameter or second parameter, with " k+1" for matrix row k.
std::string bindingParamName(const EditorBinding& binding, bool bSecond);

}  // namespace Editor
