#include "patch/state/GlobalPrefs.h"

#include "Parameters/GuiServices.h"
#include "Parameters/NumberText.h"
#include "patch/disk/TextFile.h"
#include "patch/state/PatchStateSettings.h"
#include "patch/state/PrefsPathText.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace {

using Controls::WheelTarget;

constexpr const char* s_wheelKeys[2] = {"MouseWheelDownIsPositive0", "MouseWheelDownIsPositive1"};
constexpr const char* const s_wheelTexts[2] = {"Negative", "Positive"};
constexpr const char* s_overrideInitPatchKey = "OverrideInitPatch";
constexpr const char* s_numInitPartsKey = "NumInitParts";
constexpr const char* s_patchDirKey = "PatchDir";
constexpr const char* s_voicesOffKey = "VoicesOffOnPatchChange";
constexpr const char* s_scaleFactorKey = "ScaleFactor";
constexpr const char* s_themeKey = "Theme";
constexpr const char* s_meterRefreshRateKey = "MeterRefreshRate";

// The value's leading decimal integer as the C function atoi reads it (leading blanks, an
// optional sign, digits), 0 when none begins the text; a number beyond int is held at its end.
int leadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min(v * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    v = bNegative ? -v : std::min(v, static_cast<long long>(INT_MAX));
    return static_cast<int>(v);
}

// Only the first character counts: "1" to "3" are themselves, anything above "3" is the last
// theme, anything else (an empty value too) the first. Characters compare as signed bytes, so a
// byte of 0x80 or above counts as below "0".
int themeFromText(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto c = static_cast<signed char>(text[0]);
    if (c >= '1' && c <= '3')
        return c - '0';
    return c > '3' ? 4 : 0;
}

int meterRateFromText(std::string_view text)
{
    const int v = leadingInt(text);
    return v >= 30 ? 30 : (v < 16 ? 15 : v);
}

}  // namespace

const char* const GlobalPrefs::s_themeNames[s_themeCount] = {
    "A Stunning Solvane", "Arctic Eve", "Winter Solstice", "Blood Solvane",
    "I Do Not Appreciate the Splendor of the Solvane"};

GlobalPrefs::GlobalPrefs(Patch::PatchStateSettings& settings)
    : RootGroupParam(nullptr, "Global Prefs", {&_wheelDown0, &_wheelDown1, &_theme, &_meterRefreshRate}),
      _listener(*this), _wheelDown0(this, s_wheelKeys[0], {.init = 1, .pNames = s_wheelTexts}),
      _wheelDown1(this, s_wheelKeys[1], {.init = 1, .pNames = s_wheelTexts}),
      _theme(this, "Theme", {.init = 0, .pNames = s_themeNames}),
      _meterRefreshRate(this, "MeterRefreshRate", {.init = 30, .min = 15, .max = 30, .pUnit = "Hz"}),
      _settings(settings)
{
    _wheelDown0.addListener(&_listener);
    _wheelDown1.addListener(&_listener);
}

void GlobalPrefs::WheelListener::onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext)
{
    if (pParam == &_prefs._wheelDown0)
        Controls::setWheelDownPositive(WheelTarget::ValueControls, _prefs._wheelDown0.getValue() != 0);
    else if (pParam == &_prefs._wheelDown1)
        Controls::setWheelDownPositive(WheelTarget::Lists, _prefs._wheelDown1.getValue() != 0);
}

void GlobalPrefs::read()
{
    readFromText(Patch::readTextFile(_filePath));
}

void GlobalPrefs::readFromText(std::string_view text)
{
    // An editor that saves UTF-8 may begin the file with its byte order mark.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Entries point into text; a key that occurs twice keeps the value of its last line. Lines of
    // any length are read: the writer itself produces long ones for long paths, and stopping
    // there would lose every setting after them.
    std::unordered_map<std::string_view, std::string_view> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = text.substr(pos, end - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            entries[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    auto find = [&entries](const char* key) -> const std::string_view* {
        const auto it = entries.find(key);
        return it != entries.end() ? &it->second : nullptr;
    };

    // As if the user had set each value in the editor, whatever the locks say.
    const ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);

    Choice2Param* wheels[2] = {&_wheelDown0, &_wheelDown1};
    for (int i = 0; i < 2; ++i) {
        const std::string_view* pValue = find(s_wheelKeys[i]);
        wheels[i]->setValue(pValue == nullptr || *pValue == "1" ? 1 : 0, &context);
    }
    // The flags are process-wide: an unchanged parameter sends no notification, but the flags must
    // still follow this instance's values, which another instance may have changed before.
    Controls::setWheelDownPositive(WheelTarget::ValueControls, _wheelDown0.getValue() != 0);
    Controls::setWheelDownPositive(WheelTarget::Lists, _wheelDown1.getValue() != 0);

    if (const std::string_view* pValue = find(s_overrideInitPatchKey))
        _settings.setOverrideInitPatchPath(Patch::pathFromPrefsText(*pValue));
    if (const std::string_view* pValue = find(s_numInitPartsKey))
        _settings.getInitPartsParam().setValueLimited(leadingInt(*pValue), &context);
    if (const std::string_view* pValue = find(s_patchDirKey)) {
        _settings.setPatchFolder(Patch::pathFromPrefsText(*pValue));
        _settings.setScannedPatchFolder(_settings.getPatchFolder());
    }
    if (const std::string_view* pValue = find(s_voicesOffKey))
        _settings.getVoicesOffParam().setValue(*pValue == "1" ? 1 : 0, &context);
    if (const std::string_view* pValue = find(s_scaleFactorKey))
        Controls::setScaleFactor(static_cast<float>(NumberText::parseLeading(*pValue)));
    if (const std::string_view* pValue = find(s_themeKey))
        _theme.setValue(themeFromText(*pValue), &context);
    if (const std::string_view* pValue = find(s_meterRefreshRateKey))
        _meterRefreshRate.setValue(meterRateFromText(*pValue), &context);
}

std::string GlobalPrefs::writeToText() const
{
    std::string text;
    auto line = [&text](const char* key, std::string_view value) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    };
    auto flag = [](bool b) { return b ? "1" : "0"; };

    line(s_wheelKeys[0], flag(_wheelDown0.getValue() != 0));
    line(s_wheelKeys[1], flag(_wheelDown1.getValue() != 0));
    line(s_overrideInitPatchKey, Patch::prefsTextFromPath(_settings.getOverrideInitPatchPath()));
    line(s_numInitPartsKey, std::to_string(_settings.getInitPartCount()));
    line(s_patchDirKey, Patch::prefsTextFromPath(_settings.getPatchFolder()));
    line(s_voicesOffKey, flag(_settings.isVoicesOffOnPatchChange()));
    line(s_scaleFactorKey, NumberText::formatG6(Controls::getScaleFactor()));
    line(s_themeKey, std::to_string(_theme.getValue()));
    line(s_meterRefreshRateKey, std::to_string(_meterRefreshRate.getValue()));
    return text;
}

bool GlobalPrefs::write() const
{
    return Patch::replaceTextFile(_filePath, writeToText());
}
