#include "controls/colour/ColourThemes.h"

namespace {

using Hues = std::array<float, 12>;

constexpr Hues s_hues[s_themeCount] = {
    {216, 216, 224, 128, 4, 348, 207, 216, 216, 190, 216, 216},
    {216, 208, 171, 197, 224, 335, 300, 273, 216, 194, 216, 216},
    {215, 215, 225, 200, 175, 350, 328, 291, 215, 182, 215, 205},
    {215, 218, 354, 346, 336, 230, 260, 300, 354, 345, 210, 200},
    {216, 216, 224, 128, 4, 348, 207, 216, 216, 192, 216, 216},
};

struct IntegerWords
{
    int w36, w69, w70, w71, w72, w179, w228, w250, w251, w252, w253, w260;
};

constexpr IntegerWords s_integers[s_themeCount] = {
    {1, 2, 4, 5, 4, 1, 1, 2, 4, 1, 3, 5}, {0, 0, 2, 1, 2, 1, 1, 4, 1, 0, 3, 1},
    {0, 3, 1, 0, 0, 0, 0, 4, 1, 2, 3, 1}, {0, 4, 1, 5, 1, 0, 0, 1, 3, 5, 0, 1},
    {1, 2, 4, 5, 4, 1, 1, 2, 4, 1, 3, 5},
};

// Saturation and value of accent group 0 (dark, normal, bright, pale) per theme.
constexpr float s_accent0[s_themeCount][4][2] = {
    {{.4f, .05f}, {.83f, .92f}, {.78f, 1.f}, {.65f, .97f}},
    {{.2f, .05f}, {.6f, .66f}, {.69f, .69f}, {.52f, .66f}},
    {{.16f, .06f}, {.6f, .71f}, {.75f, .86f}, {.68f, .8f}},
    {{.26f, .07f}, {.8f, .67f}, {.83f, .73f}, {.76f, .78f}},
    {{.4f, .05f}, {.83f, .92f}, {.78f, 1.f}, {.65f, .97f}},
};

// How far a text colour must stand out from its ground: 3:1, the least a small text reads at.
constexpr double s_textOnGround = 3.0;

// How far a hovered caption stands out from the normal one, where its recipe left them alike.
constexpr double s_hoverStandsOut = 1.4;

// Whether a is the lighter of the two (the larger relative luminance).
bool isLighter(Colour a, Colour b)
{
    return contrastRatio(a, 0x000000u) > contrastRatio(b, 0x000000u);
}

// Writes the words of one record in order; every colour word is written once.
class Recipe
{
public:
    explicit Recipe(ColourTheme& t) : _t(t) {}

    void hues(const Hues& h)
    {
        for (int i = 0; i < 12; ++i)
            _t.words[static_cast<std::size_t>(i)] =
                std::bit_cast<std::uint32_t>(h[static_cast<std::size_t>(i)]);
    }
    // The HSV colour of hue word hueWord of this record.
    void hsv(int word, int hueWord, float s, float v) { put(word, hsvColour(_t.hue(hueWord), s, v)); }
    void hueHsv(int word, float hue, float s, float v) { put(word, hsvColour(hue, s, v)); }
    void fixed(int word, Colour c) { put(word, c); }
    void copy(int word, int from) { put(word, _t.colour(from)); }
    void brighten(int word, int from) { put(word, brightenColour(_t.colour(from))); }
    void scaled(int word, int from, float amount) { put(word, scaleColour(_t.colour(from), amount)); }
    void mix(int word, Colour a, Colour b, float t) { put(word, mixColoursHsv(a, b, t)); }
    void integer(int word, int value)
    {
        _t.words[static_cast<std::size_t>(word)] = static_cast<std::uint32_t>(value);
    }
    Colour hsvOf(int hueWord, float s, float v) const { return hsvColour(_t.hue(hueWord), s, v); }

    // The last step: a text colour that stands out from the ground it is drawn on by less than
    // s_textOnGround moves in lightness only, hue and saturation kept, and only as far as it must;
    // every other word stays as its recipe made it. The grounds are the ends of the gradients the
    // text lies on, in the role it is drawn for (a carrier's text on the carrier panels only).
    void readableTexts(const ColourTheme& sharer)
    {
        auto c = [this](int word) { return _t.colour(word); };
        auto on = [&](int word, std::initializer_list<Colour> grounds,
                      LightnessWay way = LightnessWay::nearer) {
            put(word, readableByLightness(c(word), grounds, s_textOnGround, way));
        };
        // Operator panels of a switched-on operator, [edge, centre]; a switched-off one dims its texts
        // with the panel.
        const Colour carrier[2] = {c(122), c(123)}, modulator[2] = {c(126), c(127)};
        auto onRole = [&](int word, int role) {
            const Colour* panel = role == 0 ? carrier : modulator;
            on(word, {panel[0], panel[1]});
        };
        // Row values by source class and layout, and the LFO column labels: [..][carrier, modulator].
        for (int word = 37; word <= 68; ++word)
            onRole(word, (word - 37) % 2);
        onRole(158, 0);  // values and labels
        onRole(159, 1);
        // Source selectors, their text, tracked text and "None": on the operator panels and on the
        // envelope panels' rate-modulation selector.
        for (int k = 0; k < 3; ++k) {
            on(142 + k, {carrier[0], carrier[1], c(208)});
            on(146 + k, {modulator[0], modulator[1], c(212)});
        }
        // Envelope panels: the bold labels, the value texts, the key views' texts; the panel's gradient.
        for (int word : {168, 169, 170, 173, 176, 223, 227})
            on(word, {c(166), c(167)});
        // The small labels, coloured between 77 and 78 by their height on the panel. The first
        // two themes share them (and the matrix text below): they read on the grounds of both.
        for (int word : {77, 78})
            on(word, {c(166), c(167), sharer.colour(166), sharer.colour(167)});
        // The modulation matrix: sources on the control background; a row without a source also
        // on the main window's panel gradient.
        for (int word : {104, 105, 106})
            on(word, {c(103), c(79)});
        // The no-source text as an operator row draws it, on its operator panel: the recipe's
        // colour moved only as far as that panel needs, so the matrix's keeps its look.
        for (int role = 0; role < 2; ++role) {
            const Colour* panel = role == 0 ? carrier : modulator;
            _t.operatorRowNoSourceText[static_cast<std::size_t>(role)] =
                readableByLightness(c(110), {panel[0], panel[1]}, s_textOnGround);
        }
        on(110, {c(103), c(79), c(74), c(75), sharer.colour(74), sharer.colour(75)});
        // Buttons: the text and the hovered text on the face; a hovered text that reads like the
        // normal one moves on past it, away from the face, so that hovering shows.
        on(86, {c(85)});
        on(87, {c(85)});
        if (contrastRatio(c(87), c(86)) < s_hoverStandsOut)
            put(87,
                readableByLightness(c(87), {c(86)}, s_hoverStandsOut,
                                    isLighter(c(86), c(85)) ? LightnessWay::lighter : LightnessWay::darker));
        on(261, {c(256), c(257), c(258), c(259)});
    }

    // A run of words of one hue word from word on.
    void hsvRun(int word, int hueWord, std::initializer_list<std::array<float, 2>> sv)
    {
        for (const auto& p : sv)
            hsv(word++, hueWord, p[0], p[1]);
    }

private:
    void put(int word, Colour c) { _t.words[static_cast<std::size_t>(word)] = c; }
    ColourTheme& _t;
};

// The record of theme `index` as its recipes make it, texts not yet moved.
ColourTheme buildRecipes(int index)
{
    ColourTheme t;
    Recipe r(t);
    r.hues(s_hues[index]);
    if (index == 0)
        t.words[7] = t.words[0];

    // 12-35: accent groups 0-5 (dark, normal, bright, pale).
    for (int i = 0; i < 4; ++i)
        r.hsv(12 + i, 2, s_accent0[index][i][0], s_accent0[index][i][1]);
    r.hsvRun(16, 3, {{.4f, .05f}, {1.f, .56f}, {1.f, .72f}, {.54f, .66f}});
    r.hsvRun(20, 4, {{.4f, .05f}, {.8f, .71f}, {.8f, .95f}, {.7f, .93f}});
    r.hsvRun(24, 5, {{.4f, .05f}, {.87f, .71f}, {.87f, .91f}, {.75f, .92f}});
    r.hsvRun(28, 6, {{.4f, .05f}, {.87f, .68f}, {.87f, .85f}, {.69f, .83f}});
    r.hsvRun(32, 7, {{.4f, .05f}, {.4f, .61f}, {.4f, .8f}, {.4f, .77f}});

    // 37-60: slider fill sets matching the accent groups.
    const Colour fixedSets[12] = {0xFFAB77, 0xFF2A00, 0xFFAB77, 0x892400, 0x50D841, 0x50D841,
                                  0x50D841, 0x032600, 0x6670FF, 0x6670FF, 0x6670FF, 0x000556};
    for (int i = 0; i < 12; ++i)
        r.fixed(37 + i, fixedSets[i]);
    r.hsvRun(49, 5, {{.72f, .95f}, {.72f, .95f}, {.72f, .95f}, {.63f, .93f}});
    for (int i = 0; i < 4; ++i) {
        r.copy(53 + i, 31);
        r.copy(57 + i, 35);
    }

    // 61-68: pairs of the two highlight hues.
    r.hsv(61, 8, .47f, 1.f);
    r.hsv(62, 9, .62f, .98f);
    r.hsv(63, 8, .47f, 1.f);
    r.hsv(64, 9, .62f, .98f);
    r.hsv(65, 8, .47f, .95f);
    r.hsv(66, 9, .62f, .95f);
    r.hsv(67, 8, .47f, .95f);
    r.hsv(68, 9, .62f, .85f);

    r.hsvRun(73, 1, {{1.f, .04f}, {.92f, .09f}, {.92f, .2f}, {.92f, .09f}});
    r.hsvRun(77, 0, {{.4f, .6f}, {.4f, .68f}, {.4f, .13f}, {.4f, .17f}, {.4f, .25f}});
    r.hueHsv(82, 348, .75f, .5f);
    r.hsv(83, 0, .7f, .9f);
    r.fixed(84, 0x080808);

    // 85-90: the part list.
    r.fixed(85, 0xD4A17F);
    r.hsv(86, 0, .4f, .15f);
    r.hueHsv(87, 233, .88f, .74f);
    r.hsvRun(88, 0, {{.4f, .07f}, {.4f, .8f}, {.4f, .9f}});
    if (index == 2 || index == 3) {
        const int group = index == 2 ? 12 : 24;  // accent group 0, or 3
        r.copy(85, group + 2);
        r.copy(86, group);
        // The hovered text: the bright shade brightened, but theme 3 brightens its pale one.
        r.brighten(87, index == 2 ? group + 2 : group + 3);
        r.copy(88, group);
        r.copy(89, group + 1);
        r.copy(90, group + 3);
    }

    r.hsvRun(91, 0, {{.63f, .95f}, {.54f, .95f}});
    r.fixed(93, 0x080808);
    r.copy(94, 83);
    r.fixed(95, 0x404040);
    const Colour selectorRows[5] = {0x202020, 0x080808, 0x101050, 0x681000, 0x283800};
    for (int i = 0; i < 5; ++i)
        r.fixed(96 + i, selectorRows[i]);
    r.hsv(101, 0, .55f, .85f);
    r.fixed(102, 0x080808);
    r.hsvRun(103, 0, {{1.f, .11f}, {.6f, 1.f}, {.48f, 1.f}, {.6f, .55f}});
    r.hsvRun(107, 0, {{.25f, .05f}, {.25f, .15f}, {.25f, .18f}, {.6f, .55f}});
    r.hsv(111, 0, .5f, .05f);

    // 112-118: level colours.
    r.copy(112, 26);
    r.copy(113, 18);
    r.copy(114, 16);
    r.copy(115, 17);
    if (index >= 1 && index <= 3)
        r.mix(116, r.hsvOf(3, 1.f, .72f), r.hsvOf(3, .6f, .95f), .5f);
    else
        r.copy(116, 18);
    r.mix(117, t.colour(18), t.colour(26), .5f);
    r.copy(118, 26);
    r.hsv(119, 8, .93f, 1.f);

    // 120-161: operator windows.
    r.hsvRun(120, 8, {{.8f, .24f}, {.8f, .58f}, {.8f, .24f}, {.8f, .78f}});
    r.hsvRun(124, 9, {{.7f, .175f}, {.7f, .48f}, {.7f, .175f}, {.7f, .6f}});
    r.hsvRun(128, 8, {{.35f, .07f}, {.8f, .8f}, {.8f, 1.f}, {.8f, .98f}});
    r.hsvRun(132, 9, {{.35f, .07f}, {1.f, .6f}, {1.f, .75f}, {1.f, .75f}});
    r.hsv(136, 0, .4f, .83f);
    r.hsvRun(137, 8, {{1.f, .17f}, {1.f, .6f}});
    r.hsv(139, 0, .4f, .83f);
    r.hsvRun(140, 9, {{1.f, .17f}, {1.f, .38f}});
    r.hsvRun(142, 8, {{.47f, 1.f}, {.41f, 1.f}, {.47f, .7f}, {.47f, .9f}});
    r.hsvRun(146, 9, {{.62f, .98f}, {.55f, .98f}, {.62f, .7f}, {.62f, .88f}});
    r.hsvRun(150, 0, {{.4f, .07f}, {.4f, .57f}, {.4f, .8f}, {.4f, .9f}});
    for (int i = 0; i < 4; ++i)
        r.copy(154 + i, 150 + i);
    r.hsvRun(158, 0, {{.4f, .9f}, {.4f, .9f}, {.4f, .75f}, {.4f, .75f}});

    // 162-165: operator number badge.
    r.hsv(162, 0, .4f, .78f);
    r.copy(163, 14);
    r.copy(164, 137);
    r.copy(165, 140);

    // 166-178: envelope panel.
    r.hsvRun(166, 1, {{.4f, .43f}, {.4f, .2f}});
    r.hsvRun(168, 0, {{.4f, .85f}, {.4f, .7f}});
    for (int i = 0; i < 6; ++i)
        r.copy(170 + i, 136 + i);
    r.fixed(176, 0xD4A17F);
    r.hsvRun(177, 5, {{1.f, .13f}, {.8f, .7f}});

    // 180-207: envelope graphs.
    r.fixed(180, 0x202020);
    r.hsvRun(181, 8, {{.4f, .67f}, {.84f, .98f}});
    r.hsvRun(183, 9, {{.34f, .57f}, {.72f, .72f}});
    r.hsvRun(185, 5, {{.52f, .71f}, {.78f, .9f}});
    r.hsvRun(187, 8, {{1.f, .57f}, {1.f, .3f}, {.6f, 1.f}, {.42f, 1.f}});
    r.hsvRun(191, 9, {{1.f, .38f}, {1.f, .25f}, {.65f, .9f}, {.42f, .9f}});
    r.hsvRun(195, 5, {{.84f, .67f}, {.84f, .33f}, {.7f, 1.f}, {.54f, 1.f}});
    r.hsv(199, 8, .73f, 1.f);
    r.hsv(200, 9, .89f, .78f);
    r.hsv(201, 0, .4f, .73f);
    r.scaled(202, 187, -.55f);
    r.scaled(203, 187, .05f);
    r.scaled(204, 191, -.55f);
    r.scaled(205, 191, .08f);
    r.scaled(206, 195, -.55f);
    r.scaled(207, 195, .13f);

    // 208-227: envelope panel, continued.
    const int copies[12] = {128, 130, 130, 131, 132, 134, 134, 135, 24, 26, 26, 27};
    for (int i = 0; i < 12; ++i)
        r.copy(208 + i, copies[i]);
    r.hsvRun(220, 10, {{.9f, .07f}, {.6f, .67f}, {.6f, .77f}, {.6f, .85f}});
    r.hsvRun(224, 11, {{.4f, .05f}, {.4f, .61f}, {.4f, .67f}, {.4f, .66f}});

    // 229-240: keyboard-scaling views.
    r.hsvRun(229, 10, {{.4f, .76f}, {.6f, .5f}});
    r.hsvRun(231, 11, {{.3f, .6f}, {.4f, .35f}});
    r.hsvRun(233, 10, {{.8f, .4f}, {.6f, .24f}, {.6f, .8f}, {.57f, .99f}});
    r.hsvRun(237, 11, {{.4f, .25f}, {.4f, .19f}, {.4f, .6f}, {.4f, .9f}});

    // 241-249: algorithm diagram and accents.
    r.copy(241, 181);
    r.copy(242, 182);
    r.hsvRun(243, 8, {{.62f, .95f}, {.62f, .71f}, {.5f, .98f}});
    r.fixed(246, 0x080808);
    r.hsv(247, 8, .4f, .38f);
    r.hueHsv(248, 223, 1.f, .55f);
    r.hsv(249, 0, .7f, 1.f);

    r.hsv(254, 8, .9f, .9f);
    r.hsv(255, 9, .95f, .78f);
    r.hsvRun(256, 8, {{.8f, .76f}, {.8f, .27f}, {.52f, .48f}, {.52f, .21f}});
    r.fixed(261, 0x080808);

    const IntegerWords& n = s_integers[index];
    r.integer(36, n.w36);
    r.integer(69, n.w69);
    r.integer(70, n.w70);
    r.integer(71, n.w71);
    r.integer(72, n.w72);
    r.integer(179, n.w179);
    r.integer(228, n.w228);
    r.integer(250, n.w250);
    r.integer(251, n.w251);
    r.integer(252, n.w252);
    r.integer(253, n.w253);
    r.integer(260, n.w260);
    return t;
}

}  // namespace

std::array<ColourTheme, s_themeCount> buildColourThemes()
{
    std::array<ColourTheme, s_themeCount> recipes;
    for (int i = 0; i < s_themeCount; ++i)
        recipes[static_cast<std::size_t>(i)] = buildRecipes(i);
    // Theme 1 keeps theme 0's label and matrix texts, and theme 4 is theme 0 recoloured in its
    // accents: each moves them against its own grounds and those of the theme that shares them.
    constexpr std::array<int, s_themeCount> s_sharer = {1, 0, 2, 3, 1};
    std::array<ColourTheme, s_themeCount> themes = recipes;
    for (int i = 0; i < s_themeCount; ++i)
        Recipe(themes[static_cast<std::size_t>(i)])
            .readableTexts(recipes[static_cast<std::size_t>(s_sharer[static_cast<std::size_t>(i)])]);
    return themes;
}

namespace {

// Built on first use, which static initialisation of any user forces before threads start.
const std::array<ColourTheme, s_themeCount>& theThemes()
{
    static const std::array<ColourTheme, s_themeCount> s_themes = buildColourThemes();
    return s_themes;
}

}  // namespace

const std::array<ColourTheme, s_themeCount>& s_colourThemes = theThemes();
