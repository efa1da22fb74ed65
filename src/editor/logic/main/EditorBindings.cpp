/*
 * Holds a compile-time table that ties editor controls to parameter names, and resolves a row of
 * it to a live parameter. buildBindings() fills the table through bind(), and static_asserts check
 * its size, its indexes and that no control appears twice. At run time a caller walks
 * editorBindings() and passes each row to findBoundParam(), which picks the group from the row's
 * home and looks up the name made by bindingParamName(). The table holds names, not pointers, so
 * the same rows serve whichever part is passed in.
 */
#include "editor/logic/main/EditorBindings.h"

#include "synth/params/PartParams.h"

#include <array>

namespace Editor {

namespace {

using M = EditorMember;

// index says which control of its kind is meant, homeIndex which source or matrix row it reads.
// They are usually equal, so a negative homeIndex means "same as index". Both are narrowed to
// eight bits and must stay within 0 to 255.
constexpr EditorBinding bind(M member, int index, ParamHome home, const char* param,
                             const char* second = nullptr, int homeIndex = -1)
{
    return {member, static_cast<std::uint8_t>(index),
            home,   static_cast<std::uint8_t>(homeIndex < 0 ? index : homeIndex),
            param,  second};
}

// The rate sources, the amplitude scaling of each source, the effects, the matrix rows, the part.
constexpr int s_bindingCount = 3 * 5 + 4 * 4 + 18 + 3 * s_matrixRowCount + 18;

// Rows are appended in the order written, and that is the order callers of editorBindings() see. A
// row added here needs the same change in s_bindingCount.
constexpr std::array<EditorBinding, s_bindingCount> buildBindings()
{
    using H = ParamHome;
    std::array<EditorBinding, s_bindingCount> t{};
    int n = 0;
    auto add = [&](EditorBinding b) { t[static_cast<std::size_t>(n++)] = b; };
    for (int i = 0; i < 2; ++i) {
        add(bind(M::RateSlider, i, H::Source, "Rate"));
        add(bind(M::DelaySlider, i, H::Source, "Delay"));
        add(bind(M::WaveSelector, i, H::Source, "Wave"));
        add(bind(M::RateModeSelector, i, H::Source, "Rate Mode"));
        add(bind(M::StartPhaseSelector, i, H::Source, "Start Phase"));
    }
    // The third source is written out because it differs from the two LFOs: its wave selector
    // takes "Source" instead of "Wave", and it has smoothing in place of a start phase. That still
    // makes five rows, as the 3 * 5 in the count expects.
    add(bind(M::RateSlider, 2, H::Source, "Rate"));
    add(bind(M::DelaySlider, 2, H::Source, "Delay"));
    add(bind(M::WaveSelector, 2, H::Source, "Source"));
    add(bind(M::RateModeSelector, 2, H::Source, "Rate Mode"));
    // The only smoothing slider has control index 0 but belongs to source 2, so homeIndex is given
    // explicitly. Left out, the lookup would go to LFO1.
    add(bind(M::SnhSmoothingSlider, 0, H::Source, "Smoothing", nullptr, 2));
    for (int i = 0; i < s_sourceCount; ++i) {
        add(bind(M::MwAmpSlider, i, H::Source, "MW Amp Scale"));
        add(bind(M::AmpSrcSelector, i, H::Source, "Amp Scale ModSrc"));
        add(bind(M::AmpAmountSlider, i, H::Source, "Amp Scale Amt"));
        add(bind(M::VoiceModeSelector, i, H::Source, "Voice Mode"));
    }
    add(bind(M::OdModeSlider, 0, H::Overdrive, "Mode"));
    add(bind(M::OdDriveSlider, 0, H::Overdrive, "Overdrive"));
    add(bind(M::ChorusModeSlider, 0, H::Chorus, "Mode"));
    add(bind(M::ChorusRateModeSelector, 0, H::Chorus, "Rate Mode"));
    add(bind(M::ChorusRateSlider, 0, H::Chorus, "Rate"));
    add(bind(M::ChorusDepthSlider, 0, H::Chorus, "Depth"));
    add(bind(M::ChorusMixSlider, 0, H::Chorus, "Mix D:W"));
    add(bind(M::DelayModeSlider, 0, H::Delay, "Mode"));
    add(bind(M::DelayTimeModeSelector, 0, H::Delay, "Time Mode"));
    add(bind(M::DelayTimeSlider, 0, H::Delay, "Time"));
    add(bind(M::DelayFeedbackSlider, 0, H::Delay, "Feedback"));
    add(bind(M::DelayLevelSlider, 0, H::Delay, "Level"));
    add(bind(M::ReverbSendSlider, 0, H::Part, "Reverb Send"));
    add(bind(M::PartReverbSlider, 0, H::Part, "Reverb Send Mode"));
    add(bind(M::ReverbTimeSlider, 0, H::EngineReverb, "Time"));
    add(bind(M::ReverbToneSlider, 0, H::EngineReverb, "Tone"));
    add(bind(M::ReverbLevelSlider, 0, H::EngineReverb, "Level"));
    add(bind(M::ReverbOnSlider, 0, H::EngineReverb, "On"));
    for (int k = 0; k < s_matrixRowCount; ++k) {
        add(bind(M::ModDestSelector, k, H::MatrixRow, "Dest"));
        // The source list and the amount slider of one row share the same second parameter: for k
        // = 2 both resolve it to "Polarity 3".
        add(bind(M::ModSourceList, k, H::MatrixRow, "Source", "Polarity"));
        add(bind(M::ModAmountSlider, k, H::MatrixRow, "Amt", "Polarity"));
    }
    add(bind(M::PartLevelSlider, 0, H::Part, "Output Level"));
    add(bind(M::PanSlider, 0, H::Part, "Pan"));
    add(bind(M::DitherSwitch, 0, H::Part, "Output Dither"));
    add(bind(M::BitDepthSlider, 0, H::Part, "Output Bit Depth"));
    add(bind(M::VoicesSlider, 0, H::Part, "Voice Mode"));
    add(bind(M::PortamentoModeSlider, 0, H::Part, "Portamento Mode"));
    add(bind(M::PortamentoTimeModeSelector, 0, H::Part, "Portamento Time Mode"));
    add(bind(M::PortamentoRateSlider, 0, H::Part, "Portamento Rate"));
    add(bind(M::PitchBendSlider, 0, H::Part, "Pitch Bend Range"));
    add(bind(M::UnisonVoicesSlider, 0, H::Part, "Unison Voices"));
    add(bind(M::UnisonDetuneSlider, 0, H::Part, "Unison Detune"));
    add(bind(M::TuneSlider, 0, H::Part, "Tuning"));
    add(bind(M::TransposeSlider, 0, H::Part, "Transpose"));
    add(bind(M::ScaleSelector, 0, H::Part, "Scale"));
    add(bind(M::ScaleKeySelector, 0, H::Part, "Key"));
    add(bind(M::CtlSelector, 0, H::Part, "CTL1"));
    add(bind(M::CtlSelector, 1, H::Part, "CTL2"));
    add(bind(M::OversampleSlider, 0, H::Part, "Oversampling"));
    // With too few rows, an all-empty table is returned, whose null param trips the static_assert
    // below. With too many, add() writes past the array, which a constant expression may not do,
    // so the build stops there.
    return n == s_bindingCount ? t : std::array<EditorBinding, s_bindingCount>{};
}

constexpr std::array<EditorBinding, s_bindingCount> s_bindings = buildBindings();
static_assert(s_bindings[0].param != nullptr, "the binding count matches the rows added");

// No control is bound twice and every bound index exists.
constexpr bool eachBindingOnce()
{
    for (std::size_t a = 0; a < s_bindings.size(); ++a) {
        if (s_bindings[a].index >= editorMemberCount(s_bindings[a].member))
            return false;
        // Starting at a + 1 compares each pair once. Member and index must both match to count as
        // a double, since LFO1 and LFO2 share their members.
        for (std::size_t b = a + 1; b < s_bindings.size(); ++b)
            if (s_bindings[a].member == s_bindings[b].member && s_bindings[a].index == s_bindings[b].index)
                return false;
    }
    return true;
}
static_assert(eachBindingOnce());

}  // namespace

std::span<const EditorBinding> editorBindings()
{
    return s_bindings;
}

// With bSecond set, secondParam must not be null; findBoundParam() checks that before it calls.
std::string bindingParamName(const EditorBinding& binding, bool bSecond)
{
    std::string name = bSecond ? binding.secondParam : binding.param;
    // Rows count from 0 here but from 1 in the parameter names, so "Dest" with homeIndex 0 becomes
    // "Dest 1".
    if (binding.home == ParamHome::MatrixRow)
        name += " " + std::to_string(binding.homeIndex + 1);
    return name;
}

ParameterBase* findBoundParam(const EditorBinding& binding, Synth::PartParams& part,
                              GroupParamT& engineReverb, bool bSecond)
{
    GroupParamT* home = nullptr;
    switch (binding.home) {
    case ParamHome::Part:
        home = &part;
        break;
    case ParamHome::Source: {
        // The order must match the source numbers used in the table: 0 and 1 are the LFOs, 2 is
        // S&H and 3 the modulation envelope. A homeIndex beyond these gives null.
        GroupParamT* const sources[s_sourceCount] = {&part.lfo1, &part.lfo2, &part.snh, &part.modEnv};
        home = binding.homeIndex < s_sourceCount ? sources[binding.homeIndex] : nullptr;
        break;
    }
    case ParamHome::Overdrive:
        home = part.findGroup("FX OD");
        break;
    case ParamHome::Chorus:
        home = part.findGroup("FX Chorus");
        break;
    case ParamHome::Delay:
        home = part.findGroup("FX Dly");
        break;
    case ParamHome::EngineReverb:
        home = &engineReverb;
        break;
    case ParamHome::MatrixRow:
        // The rows share one group, so homeIndex picks no group here and only enters through the
        // number at the end of the name.
        home = &part.matrix;
        break;
    }
    if (home == nullptr || (bSecond && binding.secondParam == nullptr))
        return nullptr;
    // Names such as "Mode", "Rate" and "Level" occur in several homes, so it is the group chosen
    // above that makes the lookup unambiguous.
    return home->findParam(bindingParamName(binding, bSecond));
}

}  // namespace Editor
