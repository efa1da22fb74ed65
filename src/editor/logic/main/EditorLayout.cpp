/*
 * Builds at compile time the table of the editor's child controls: rectangle in design pixels,
 * style, text, and the member and index each row stands for. place() makes a row, and label() and
 * control() wrap it for the two common kinds. buildChildren() copies a fixed head, computes three
 * controls for each modulation matrix row, then copies a fixed tail, keeping that order in the
 * result. Two static_asserts then check the table, so a missing or doubled control stops the
 * build, while the rectangles themselves are not checked. editorChildren() hands out this one
 * constant table.
 */
#include "editor/logic/main/EditorLayout.h"

namespace Editor {

namespace {

using M = EditorMember;
constexpr std::uint32_t C = s_styleChild;

// Only a label with text is marked static. A button carries text too, but "Save..." with
// M::SaveButton stays non-static. The index is narrowed to eight bits, so it must lie within 0 to
// 255.
constexpr EditorChildPlace place(std::int32_t id, PixelRect r, std::uint32_t style, const char* text,
                                 M member, int index = 0)
{
    return {
        id, r, style, text, text != nullptr && member == M::Label, member, static_cast<std::uint8_t>(index)};
}
// index is the label's own number among all labels and must be unique. It does not follow the
// order of the rows: "MW" is 4 but stands before "LFO1", which is 0. A given style replaces the
// default instead of adding to it, which is why centred labels pass C | s_styleCentre.
constexpr EditorChildPlace label(std::int32_t id, PixelRect r, const char* text, int index,
                                 std::uint32_t style = C)
{
    return place(id, r, style, text, M::Label, index);
}
// For controls that need no identifier, text or extra style. The others, such as the patch
// selector and the buttons, call place() directly.
constexpr EditorChildPlace control(PixelRect r, M member, int index = 0)
{
    return place(0, r, C, nullptr, member, index);
}

// The number of rows in the head, and so the table position of the first matrix control; it is not
// a matrix row number. It must change with the head: too small a value fails to compile, and too
// large a one leaves a blank row that eachMemberPlacedOnce() rejects.
constexpr int s_matrixFirstRow = 93;
// Top edge of matrix row 0 in design pixels.
constexpr int s_matrixTop = 469;
// Distance from one row's top to the next. The selectors are 12 high, which leaves a gap of 2; the
// amount sliders are 10 high, which leaves 4.
constexpr int s_matrixPitch = 14;

constexpr std::array<EditorChildPlace, s_editorChildCount> buildChildren()
{
    // Rectangles are left, top, right, bottom, with the size being the plain difference: {349,
    // 462, 435, 480} is 86 wide and 18 high. On the source controls, index 0 is LFO1, 1 is LFO2, 2
    // is S&H and 3 the modulation envelope, the same numbers the parameter bindings use. S&H has
    // no start-phase selector, so its wave selector runs on to 409 where those of the LFOs end at
    // 385. In "S&&H" the ampersand is doubled because Windows static text takes a single one as a
    // shortcut mark.
    std::array<EditorChildPlace, s_editorChildCount> t{};
    constexpr EditorChildPlace head[s_matrixFirstRow] = {
        control({0, 0, 1169, 455}, M::OperatorTabs),
        control({0, 625, 1016, 668}, M::PartListPanel),
        control({2, 460, 314, 591}, M::ModEnvPanel),
        label(s_titleId, {3, 598, 53, 610}, "Mod Env", 3),
        control({48, 598, 104, 613}, M::VoiceModeSelector, 3),
        label(0, {108, 600, 127, 612}, "MW", 4),
        control({127, 600, 200, 610}, M::MwAmpSlider, 3),
        control({201, 598, 241, 613}, M::AmpSrcSelector, 3),
        control({243, 600, 316, 610}, M::AmpAmountSlider, 3),
        label(s_titleId, {320, 469, 349, 481}, "LFO1", 0),
        control({320, 482, 329, 491}, M::SourceLamp, 0),
        label(s_titleId, {320, 510, 349, 522}, "LFO2", 1),
        control({320, 523, 329, 532}, M::SourceLamp, 1),
        label(s_titleId, {320, 551, 349, 563}, "S&&H", 2),
        control({320, 564, 329, 573}, M::SourceLamp, 3),
        control({320, 600, 329, 609}, M::SourceLamp, 2),
        control({349, 462, 435, 480}, M::RateSlider, 0),
        control({438, 467, 467, 480}, M::RateModeSelector, 0),
        control({470, 462, 510, 480}, M::DelaySlider, 0),
        control({513, 462, 574, 480}, M::MwAmpSlider, 0),
        control({387, 482, 409, 497}, M::StartPhaseSelector, 0),
        control({349, 482, 385, 497}, M::WaveSelector, 0),
        control({411, 482, 467, 497}, M::VoiceModeSelector, 0),
        control({470, 482, 510, 497}, M::AmpSrcSelector, 0),
        control({513, 482, 574, 500}, M::AmpAmountSlider, 0),
        control({349, 503, 435, 521}, M::RateSlider, 1),
        control({438, 508, 467, 521}, M::RateModeSelector, 1),
        control({470, 503, 510, 521}, M::DelaySlider, 1),
        control({513, 503, 574, 521}, M::MwAmpSlider, 1),
        control({387, 523, 409, 538}, M::StartPhaseSelector, 1),
        control({349, 523, 385, 538}, M::WaveSelector, 1),
        control({411, 523, 467, 538}, M::VoiceModeSelector, 1),
        control({470, 523, 510, 538}, M::AmpSrcSelector, 1),
        control({513, 523, 574, 541}, M::AmpAmountSlider, 1),
        control({349, 544, 435, 562}, M::RateSlider, 2),
        control({438, 549, 467, 562}, M::RateModeSelector, 2),
        control({470, 544, 510, 562}, M::DelaySlider, 2),
        control({513, 544, 574, 562}, M::MwAmpSlider, 2),
        control({349, 564, 409, 579}, M::WaveSelector, 2),
        control({411, 564, 467, 579}, M::VoiceModeSelector, 2),
        control({470, 564, 510, 579}, M::AmpSrcSelector, 2),
        control({513, 564, 574, 582}, M::AmpAmountSlider, 2),
        label(0, {349, 579, 399, 591}, "Smoothing", 5),
        control({400, 580, 475, 591}, M::SnhSmoothingSlider),
        label(s_titleId, {586, 455, 646, 468}, "Algorithm", 20),
        place(s_algorithmId, {586, 471, 690, 528}, C, nullptr, M::AlgorithmDiagram),
        label(0, {586, 532, 619, 544}, "Voices", 21),
        control({620, 533, 686, 544}, M::VoicesSlider),
        label(s_titleId, {597, 547, 662, 559}, "Unison", 22, C | s_styleCentre),
        label(0, {586, 559, 619, 570}, "Voices", 23),
        control({620, 560, 670, 570}, M::UnisonVoicesSlider),
        label(0, {586, 570, 619, 582}, "Detune", 24),
        control({620, 571, 670, 581}, M::UnisonDetuneSlider),
        label(s_titleId, {598, 585, 663, 597}, "Portamento", 25, C | s_styleCentre),
        label(0, {586, 597, 612, 608}, "Mode", 26),
        control({620, 598, 685, 609}, M::PortamentoModeSlider),
        control({582, 608, 611, 621}, M::PortamentoTimeModeSelector),
        control({620, 609, 685, 619}, M::PortamentoRateSlider),
        label(s_titleId, {726, 461, 758, 473}, "OD", 7),
        control({778, 463, 834, 473}, M::OdModeSlider),
        label(0, {694, 473, 726, 485}, "Drive", 6),
        control({726, 474, 834, 484}, M::OdDriveSlider),
        label(s_titleId, {726, 492, 766, 504}, "Chorus", 8),
        control({778, 494, 834, 504}, M::ChorusModeSlider),
        control({691, 503, 720, 516}, M::ChorusRateModeSelector),
        control({726, 505, 834, 515}, M::ChorusRateSlider),
        label(0, {694, 516, 726, 527}, "Depth", 11),
        control({726, 516, 834, 526}, M::ChorusDepthSlider),
        label(0, {694, 527, 726, 538}, "Mix", 12),
        control({726, 527, 834, 537}, M::ChorusMixSlider),
        label(s_titleId, {726, 545, 756, 558}, "Delay", 9),
        control({778, 547, 834, 557}, M::DelayModeSlider),
        control({691, 556, 720, 569}, M::DelayTimeModeSelector),
        control({726, 558, 834, 568}, M::DelayTimeSlider),
        label(0, {694, 569, 726, 579}, "Fdbk", 13),
        control({726, 569, 834, 579}, M::DelayFeedbackSlider),
        label(0, {694, 579, 726, 591}, "Level", 14),
        control({726, 580, 834, 590}, M::DelayLevelSlider),
        label(s_titleId, {726, 598, 766, 610}, "Reverb", 10),
        control({778, 600, 834, 610}, M::PartReverbSlider),
        label(0, {694, 610, 726, 622}, "Send", 15),
        control({726, 611, 834, 621}, M::ReverbSendSlider),
        label(s_titleId, {1053, 625, 1105, 637}, "Reverb", 19),
        control({1105, 627, 1161, 637}, M::ReverbOnSlider),
        label(0, {1021, 637, 1048, 647}, "Time", 16),
        control({1050, 637, 1158, 647}, M::ReverbTimeSlider),
        label(0, {1021, 647, 1048, 657}, "Tone", 17),
        control({1050, 647, 1158, 657}, M::ReverbToneSlider),
        label(0, {1021, 657, 1048, 669}, "Level", 18),
        control({1050, 657, 1158, 667}, M::ReverbLevelSlider),
        label(s_titleId, {849, 455, 874, 467}, "Mod", 27),
        label(0, {891, 457, 916, 469}, "Src", 28),
        label(0, {937, 457, 962, 469}, "Amt", 29),
    };
    // One write position runs through all three stages, so each stage starts where the one before
    // it ended.
    int n = 0;
    for (const EditorChildPlace& p : head)
        t[static_cast<std::size_t>(n++)] = p;
    for (int k = 0; k < s_matrixRowCount; ++k) {
        // Row 3, for example, gives y = 469 + 14 * 3 = 511. Its selectors end at 523 and row 4
        // begins at 525.
        const int y = s_matrixTop + s_matrixPitch * k;
        // The three controls of a row stay together in the table: row k takes positions 93 + 3k to
        // 95 + 3k, so row 3 has 102, 103 and 104.
        t[static_cast<std::size_t>(n++)] = control({840, y, 878, y + 12}, M::ModDestSelector, k);
        t[static_cast<std::size_t>(n++)] = control({879, y, 926, y + 12}, M::ModSourceList, k);
        t[static_cast<std::size_t>(n++)] = control({927, y, 990, y + 10}, M::ModAmountSlider, k);
    }
    // The tail must fill exactly what the head and the matrix leave free. One row too many would
    // write past t, which a constant expression may not do; one too few leaves a blank row at the
    // end, which eachMemberPlacedOnce() rejects.
    constexpr EditorChildPlace tail[] = {
        label(0, {998, 462, 1031, 473}, "P Bend", 32),
        control({1032, 463, 1107, 473}, M::PitchBendSlider),
        label(0, {998, 473, 1031, 484}, "Txpose", 33),
        control({1032, 474, 1107, 484}, M::TransposeSlider),
        label(0, {998, 484, 1031, 496}, "Tune", 34),
        control({1032, 485, 1107, 495}, M::TuneSlider),
        label(0, {998, 498, 1031, 510}, "Scale", 35),
        control({1032, 497, 1079, 510}, M::ScaleSelector),
        control({1081, 497, 1102, 510}, M::ScaleKeySelector),
        label(0, {998, 513, 1031, 525}, "Ctl1/2", 36),
        control({1032, 512, 1066, 525}, M::CtlSelector, 0),
        control({1068, 512, 1102, 525}, M::CtlSelector, 1),
        label(0, {998, 529, 1031, 540}, "Pan", 30),
        control({1032, 530, 1107, 540}, M::PanSlider),
        label(0, {998, 540, 1053, 551}, "Oversample", 31),
        control({1058, 541, 1096, 551}, M::OversampleSlider),
        label(0, {998, 551, 1053, 563}, "Depth/Dither", 37),
        // The bit-depth slider's last column lies under the dither switch: the switch, made first,
        // lies over the slider, which clips it, so the switch shows whole whichever paints last.
        control({1095, 553, 1103, 561}, M::DitherSwitch),
        place(0, {1058, 552, 1096, 562}, C | s_styleClipSiblings, nullptr, M::BitDepthSlider),
        control({998, 568, 1085, 581}, M::VoiceDisplay),
        control({1086, 572, 1091, 577}, M::MidiLed),
        control({1108, 464, 1138, 584}, M::PartLevelSlider),
        control({1144, 464, 1161, 573}, M::OutputMeter),
        label(0, {1138, 573, 1167, 585}, "Level", 38, C | s_styleCentre),
        place(s_patchSelectorId, {349, 601, 501, 617}, C, nullptr, M::PatchSelector),
        place(s_saveId, {503, 595, 540, 608}, C | s_styleTabStop, "Save...", M::SaveButton),
        place(s_resetId, {503, 609, 540, 622}, C | s_styleTabStop, "Reset", M::ResetButton),
        place(s_helpId, {1145, 602, 1161, 616}, C | s_styleTabStop, "?", M::HelpButton),
        place(s_randomId, {545, 586, 581, 622}, C, "Rand", M::RandomPad),
    };
    for (const EditorChildPlace& p : tail)
        t[static_cast<std::size_t>(n++)] = p;
    return t;
}

// Being constexpr, the table is complete before any code runs, so it can be read during static
// initialisation too.
constexpr std::array<EditorChildPlace, s_editorChildCount> s_children = buildChildren();

// Every element of every member is placed exactly once: a row copied with the wrong index would
// leave one control without a window and create another twice.
constexpr bool eachMemberPlacedOnce()
{
    int total = 0;
    // Walks the members by number, which relies on the enumerators running from 0 without gaps up
    // to Count_.
    for (int m = 0; m < static_cast<int>(M::Count_); ++m) {
        const int count = editorMemberCount(static_cast<M>(m));
        total += count;
        for (int i = 0; i < count; ++i) {
            int seen = 0;
            // Counts the rows that carry this member and index. Zero means the control was
            // forgotten, two or more that a row was copied without changing its index.
            for (const EditorChildPlace& p : s_children)
                seen += (static_cast<int>(p.member) == m && p.index == i) ? 1 : 0;
            if (seen != 1)
                return false;
        }
    }
    // The loops look only for valid indexes, so a row with an index that is too high would slip
    // past them. CtlSelector has elements 0 and 1; an extra row with index 2 would not be counted
    // above, but the table would then hold one row more than total.
    return total == s_editorChildCount;
}
static_assert(eachMemberPlacedOnce());

// Checks the rules that place() cannot enforce on its callers. The title identifier is shared by
// many labels, so it marks a kind of label and does not single one out.
constexpr bool textsOnlyWhereWindowsShowThem()
{
    for (const EditorChildPlace& p : s_children) {
        if ((p.id == s_titleId) && (p.member != M::Label || p.text == nullptr))
            return false;
        // Also catches a label without text: place() leaves bStatic false for it, which then
        // disagrees with its member.
        if (p.bStatic != (p.member == M::Label))
            return false;
    }
    return true;
}
static_assert(textsOnlyWhereWindowsShowThem());

}  // namespace

// Returns a reference to the same static table at every call, so callers may keep it or pointers
// to its rows.
const std::array<EditorChildPlace, s_editorChildCount>& editorChildren()
{
    return s_children;
}

}  // namespace Editor
