#pragma once

#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>

// The main editor window's children at scale 1, free of Windows: every panel, control and label
// in creation order with its identifier, rectangle, style and text, and the member each one is.
// The window creates its children from this table.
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

constexpr int s_labelCount = 39;
constexpr int s_sourceCount = 4;      // LFO1, LFO2, S&H, modulation envelope
constexpr int s_rateSourceCount = 3;  // LFO1, LFO2, S&H
constexpr int s_matrixRowCount = 11;
// How many of a member the window has: the size of its array, 1 for a single member.
constexpr int editorMemberCount(EditorMember member)
{
    using M = EditorMember;
    switch (member) {
    case M::Label:
        return s_labelCount;
    case M::VoiceModeSelector:
    case M::MwAmpSlider:
    case M::AmpSrcSelector:
    case M::AmpAmountSlider:
    case M::SourceLamp:
        return s_sourceCount;
    case M::RateSlider:
    case M::RateModeSelector:
    case M::DelaySlider:
    case M::WaveSelector:
        return s_rateSourceCount;
    case M::StartPhaseSelector:
    case M::CtlSelector:
        return 2;
    case M::ModDestSelector:
    case M::ModSourceList:
    case M::ModAmountSlider:
        return s_matrixRowCount;
    default:
        return 1;
    }
}

// Window styles of the table, as Windows defines them.
constexpr std::uint32_t s_styleChild = 0x50000000;         // WS_CHILD | WS_VISIBLE
constexpr std::uint32_t s_styleCentre = 0x00000001;        // SS_CENTER
constexpr std::uint32_t s_styleTabStop = 0x00010000;       // WS_TABSTOP
constexpr std::uint32_t s_styleClipSiblings = 0x04000000;  // WS_CLIPSIBLINGS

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

constexpr int s_editorChildCount = 155;
const std::array<EditorChildPlace, s_editorChildCount>& editorChildren();

// Labels that share a slider's value line, drawn by the slider in its value's band: as windows of
// their own they would lie over it.
struct EditorSliderCaption
{
    EditorMember member;
    std::uint8_t index;
    const char* text;
};
inline constexpr EditorSliderCaption s_sliderCaptions[] = {
    {EditorMember::RateSlider, 0, "Rate"},
    {EditorMember::DelaySlider, 0, "Dly"},
    {EditorMember::MwAmpSlider, 0, "MW>Amp"},
    {EditorMember::AmpAmountSlider, 0, "Src>Amp"},
};

}  // namespace Editor
