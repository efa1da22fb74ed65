#pragma once

#include <array>
#include <cstdint>

// The names the editor's readers give to the words of a colour theme (ColourTheme, 262 words). A
// field is a word or an array of words: its first word, up to three extents (the last varies
// fastest) and the distance between consecutive elements. Colour fields and integer fields are
// distinct types, so reading a flag as a colour does not compile; the table below is checked
// while compiling: every field lies inside the record, reads words of its own kind, and no two
// fields share a word.

namespace ThemeLayout {

constexpr int s_wordCount = 262;

enum class WordKind : std::uint8_t
{
    hue,      // a float, degrees
    integer,  // a small integer: an accent group index or a flag
    colour,   // 0x00BBGGRR
};

// What the word at `word` holds; the same in every theme.
constexpr WordKind wordKind(int word)
{
    if (word < 12)
        return WordKind::hue;
    switch (word) {
    case 36:
    case 69:
    case 70:
    case 71:
    case 72:
    case 179:
    case 228:
    case 250:
    case 251:
    case 252:
    case 253:
    case 260:
        return WordKind::integer;
    default:
        return WordKind::colour;
    }
}

}  // namespace ThemeLayout

struct ThemeFieldShape
{
    int first = 0;
    std::array<int, 3> extents{1, 1, 1};
    int stride = 1;

    constexpr int elementCount() const { return extents[0] * extents[1] * extents[2]; }
    constexpr int lastWord() const { return first + stride * (elementCount() - 1); }

    // The word of element [i][j][k]. An index outside its extent is held at the nearest end, so a
    // bad index reads a word of this field, never one of another field or past the record.
    constexpr int word(int i = 0, int j = 0, int k = 0) const
    {
        const int flat =
            (held(i, extents[0]) * extents[1] + held(j, extents[1])) * extents[2] + held(k, extents[2]);
        return first + stride * flat;
    }

private:
    static constexpr int held(int index, int extent)
    {
        return index < 0 ? 0 : index >= extent ? extent - 1 : index;
    }
};

struct ThemeColourField : ThemeFieldShape
{
};
struct ThemeIntegerField : ThemeFieldShape
{
};

namespace ThemeField {

constexpr ThemeColourField colourField(int first, int a = 1, int b = 1, int c = 1)
{
    return {{first, {a, b, c}, 1}};
}
// Elements `stride` words apart.
constexpr ThemeColourField spacedColourField(int first, int count, int stride)
{
    return {{first, {count, 1, 1}, stride}};
}
constexpr ThemeIntegerField integerField(int first, int count = 1)
{
    return {{first, {count, 1, 1}, 1}};
}

// The fields have internal linkage (constexpr, not inline): GCC's LTO on PE/COFF leaves a COMDAT
// section without its symbol for an inline constant that a reader takes by reference.

// In record order. "Colour state" indices are 0 carrier, 1 modulator, 2 the Mod Env graph; a
// "carrier or modulator" index is 0 for the carrier.
constexpr ThemeColourField accentGroup = colourField(12, 6, 4);  // [group][dark, normal, bright, pale]
constexpr ThemeIntegerField noSourceTextColourUsed = integerField(36);
// [class][layout][car/mod]
constexpr ThemeColourField rowSourceTextColours = colourField(37, 6, 2, 2);
// [layout][LFO1/2][car/mod]
constexpr ThemeColourField modColumnLabelColour = colourField(61, 2, 2, 2);
constexpr ThemeIntegerField unisonAccentIndex = integerField(69);
constexpr ThemeIntegerField algorithmAccentIndex = integerField(70);
constexpr ThemeIntegerField pitchAccentIndex = integerField(71);
constexpr ThemeColourField operatorGridTop = colourField(73);
constexpr ThemeColourField panelGradient = colourField(74, 2);  // top, bottom
constexpr ThemeColourField partStripColour = colourField(76);
constexpr ThemeColourField labelGradient = colourField(77, 2);  // top, bottom
constexpr ThemeColourField selectorFace = colourField(79);
constexpr ThemeColourField sliderFace = colourField(80);
constexpr ThemeColourField sliderFaceAlt = colourField(81);
constexpr ThemeColourField lockColour = colourField(82);
constexpr ThemeColourField dialogField = colourField(83);
constexpr ThemeColourField patchSelectorText = colourField(84);
constexpr ThemeColourField buttonFace = colourField(85);
constexpr ThemeColourField buttonText = colourField(86);
constexpr ThemeColourField buttonTextHot = colourField(87);
constexpr ThemeColourField padColours = colourField(88, 3);
constexpr ThemeColourField popupBackground = colourField(91);
constexpr ThemeColourField popupShade = colourField(92);
constexpr ThemeColourField popupText = colourField(93);
constexpr ThemeColourField popupHighlight = colourField(94);
constexpr ThemeColourField popupDetail = colourField(95);
constexpr ThemeColourField popupCommandText = colourField(96);
constexpr ThemeColourField popupBackRowText = colourField(97);
constexpr ThemeColourField popupFolderText = colourField(98);
constexpr ThemeColourField popupBankText = colourField(99);
constexpr ThemeColourField popupReadOnlyBankText = colourField(100);
constexpr ThemeColourField dialogBackground = colourField(101);
constexpr ThemeColourField dialogText = colourField(102);
constexpr ThemeColourField matrixSourceFace = colourField(103);
constexpr ThemeColourField matrixSourceText = colourField(104);
constexpr ThemeColourField matrixSourceHighlight = colourField(105);
constexpr ThemeColourField matrixSourceDim = colourField(106);
constexpr ThemeColourField noSourceColours = colourField(107, 4);  // like an accent group
constexpr ThemeColourField voiceCellColour = colourField(111);
constexpr ThemeColourField meterColour2 = colourField(112);
constexpr ThemeColourField meterColour1 = colourField(113);
constexpr ThemeColourField meterColours = colourField(114, 5);  // four colours, then the alpha word
constexpr ThemeColourField gripColour = colourField(119);
// [car off, car on, mod off, mod on][edge, centre]
constexpr ThemeColourField operatorBackground = colourField(120, 4, 2);
constexpr ThemeColourField feedbackSliderColours = colourField(128, 2, 4);    // [car/mod]
constexpr ThemeColourField operatorSelectorColours = colourField(136, 2, 3);  // [car/mod]
constexpr ThemeColourField modSrcSelectorColours = colourField(142, 2, 4);    // [car/mod]
constexpr ThemeColourField operatorSliderColours = colourField(150, 4);
constexpr ThemeColourField frequencyColours = colourField(154, 4);
constexpr ThemeColourField valueTextColour = colourField(158, 2);         // [car/mod]
constexpr ThemeColourField frequencyControlColour = colourField(160, 2);  // [car/mod]
constexpr ThemeColourField badgeFillColour = colourField(162);
constexpr ThemeColourField badgeTextColour = colourField(164, 2);  // [car/mod]

// The envelope editor's words. The panels name them by use only, so these names are ours.
constexpr ThemeColourField envPanelGradient = colourField(166, 2);  // top, bottom
constexpr ThemeColourField envLabelColours = colourField(168, 2);   // "Amp", "Rate"
// [state][info-box fill, text, highlight]
constexpr ThemeColourField envStateColours = colourField(170, 3, 3);
constexpr ThemeIntegerField bevelStyle = integerField(179);  // also the graphs' background dimming
constexpr ThemeColourField envFrameColour = colourField(180);
constexpr ThemeColourField envGraphBackground = colourField(181, 3, 2);  // [state][gradient pair]
// [state][curve, handle, selection, hovered]
constexpr ThemeColourField envCurveColours = colourField(187, 3, 4);
constexpr ThemeColourField envMarkerColour = colourField(199, 3);      // [state]
constexpr ThemeColourField envSpanColours = colourField(202, 3, 2);    // [state][pair]
constexpr ThemeColourField envSliderColours = colourField(208, 3, 4);  // [state]: the mode slider

constexpr ThemeColourField keyViewTextColour = spacedColourField(223, 2, 4);  // [amplitude, rate]
constexpr ThemeIntegerField keyViewStyle = integerField(228);      // also the graphs' curve dimming
constexpr ThemeColourField keyViewBevel = colourField(229, 2, 2);  // [kind][pair]
// [kind][line, handle, centre, hovered]
constexpr ThemeColourField keyViewColours = colourField(233, 2, 4);
constexpr ThemeColourField diagramBackground = colourField(241, 2);
// box, off box, highlighted, label, mod line, fb line
constexpr ThemeColourField diagramColours = colourField(243, 6);
constexpr ThemeColourField connectionLineColour = colourField(249);
// overdrive, chorus, delay, reverb
constexpr ThemeIntegerField effectAccentIndex = integerField(250, 4);
constexpr ThemeColourField logoTint = colourField(254, 2);
constexpr ThemeColourField partRowCurrentGradient = colourField(256, 2);
constexpr ThemeColourField partRowGradient = colourField(258, 2);
constexpr ThemeIntegerField accentIndex = integerField(260);  // the part rows
constexpr ThemeColourField labelTextColour = colourField(261);

// Every field above, for the checks and the tests.
constexpr std::array s_colourFields = {
    accentGroup,
    rowSourceTextColours,
    modColumnLabelColour,
    operatorGridTop,
    panelGradient,
    partStripColour,
    labelGradient,
    selectorFace,
    sliderFace,
    sliderFaceAlt,
    lockColour,
    dialogField,
    patchSelectorText,
    buttonFace,
    buttonText,
    buttonTextHot,
    padColours,
    popupBackground,
    popupShade,
    popupText,
    popupHighlight,
    popupDetail,
    popupCommandText,
    popupBackRowText,
    popupFolderText,
    popupBankText,
    popupReadOnlyBankText,
    dialogBackground,
    dialogText,
    matrixSourceFace,
    matrixSourceText,
    matrixSourceHighlight,
    matrixSourceDim,
    noSourceColours,
    voiceCellColour,
    meterColour2,
    meterColour1,
    meterColours,
    gripColour,
    operatorBackground,
    feedbackSliderColours,
    operatorSelectorColours,
    modSrcSelectorColours,
    operatorSliderColours,
    frequencyColours,
    valueTextColour,
    frequencyControlColour,
    badgeFillColour,
    badgeTextColour,
    envPanelGradient,
    envLabelColours,
    envStateColours,
    envFrameColour,
    envGraphBackground,
    envCurveColours,
    envMarkerColour,
    envSpanColours,
    envSliderColours,
    keyViewTextColour,
    keyViewBevel,
    keyViewColours,
    diagramBackground,
    diagramColours,
    connectionLineColour,
    logoTint,
    partRowCurrentGradient,
    partRowGradient,
    labelTextColour,
};
constexpr std::array s_integerFields = {
    noSourceTextColourUsed, unisonAccentIndex, algorithmAccentIndex, pitchAccentIndex, bevelStyle,
    keyViewStyle,           effectAccentIndex, accentIndex,
};

// Words that no reader names: the fourth accent index, the badge's second face and the envelope
// panel's key-scaling groups beside their text colours.
constexpr std::array s_unnamedWords = {72, 163, 220, 221, 222, 224, 225, 226};

namespace Detail {

// How many fields name each word; hues are never named.
constexpr std::array<int, ThemeLayout::s_wordCount> namesPerWord()
{
    std::array<int, ThemeLayout::s_wordCount> names{};
    auto count = [&](const ThemeFieldShape& f) {
        for (int e = 0; e < f.elementCount(); ++e)
            ++names[static_cast<std::size_t>(f.first + f.stride * e)];
    };
    for (const auto& f : s_colourFields)
        count(f);
    for (const auto& f : s_integerFields)
        count(f);
    return names;
}

template <typename Field> constexpr bool allOfKind(const Field& fields, ThemeLayout::WordKind kind)
{
    for (const auto& f : fields) {
        if (f.first < 0 || f.stride < 1 || f.elementCount() < 1 || f.lastWord() >= ThemeLayout::s_wordCount)
            return false;
        for (int e = 0; e < f.elementCount(); ++e)
            if (ThemeLayout::wordKind(f.first + f.stride * e) != kind)
                return false;
    }
    return true;
}

// Every word past the hues is named exactly once, or listed as unnamed.
constexpr bool eachWordNamedOnce()
{
    const auto names = namesPerWord();
    for (int w = 0; w < ThemeLayout::s_wordCount; ++w) {
        bool unnamed = false;
        for (int u : s_unnamedWords)
            unnamed = unnamed || u == w;
        const int expected = ThemeLayout::wordKind(w) == ThemeLayout::WordKind::hue || unnamed ? 0 : 1;
        if (names[static_cast<std::size_t>(w)] != expected)
            return false;
    }
    return true;
}

}  // namespace Detail

static_assert(Detail::allOfKind(s_colourFields, ThemeLayout::WordKind::colour));
static_assert(Detail::allOfKind(s_integerFields, ThemeLayout::WordKind::integer));
static_assert(Detail::eachWordNamedOnce());

}  // namespace ThemeField
