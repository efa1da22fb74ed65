#include "vsthost/params/ParamValueText.h"

#include "vsthost/HostError.h"
#include "vsthost/params/Squashed.h"
#include "vsthost/session/HostSession.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace VstHost {

namespace {

// Points of the sweep of a continuous parameter, and the halvings that narrow a number down.
constexpr int s_sweepSteps = 512;
constexpr int s_narrowings = 40;
// More steps than this are treated as continuous.
constexpr int s_maxDiscreteSteps = 4096;
// A swept parameter showing at most this many texts is listed step by step.
constexpr size_t s_listedSteps = 64;
// Choices listed in a message before "...".
constexpr size_t s_choicesInMessage = 40;


// A squashed text read as a leading number and the unit after it.
struct NumberAndUnit
{
    double number;
    std::string unit;
};

std::optional<NumberAndUnit> readNumber(const std::string& squashed)
{
    const char* first = squashed.data();
    const char* last = first + squashed.size();
    if (first != last && *first == '+')
        ++first;
    double number = 0.0;
    auto [end, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || end == first)
        return std::nullopt;
    // A unit holds no digits and starts with no sign or point: "3-2" is no number with a unit.
    const std::string unit(end, last);
    if (!unit.empty() && (std::strchr("+-.:/", unit.front()) != nullptr ||
                          unit.find_first_of("0123456789") != std::string::npos))
        return std::nullopt;
    return NumberAndUnit{number, unit};
}

std::string format(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A squashed number followed by a time unit, in seconds: "800ms", "1.3s"; `bareIsSeconds` reads a
// number without a unit as seconds, and `bShortMs` reads "m" as milliseconds, as "R50~350m" shows.
std::optional<double> secondsOf(const std::string& squashed, bool bareIsSeconds, bool bShortMs)
{
    const auto number = readNumber(squashed);
    if (!number)
        return std::nullopt;
    if (number->unit == "s" || (bareIsSeconds && number->unit.empty()))
        return number->number;
    if (number->unit == "ms" || (bShortMs && number->unit == "m"))
        return number->number / 1000.0;
    return std::nullopt;
}

}  // namespace

std::optional<double> typedSeconds(const std::string& text)
{
    return secondsOf(squashed(text), true, false);
}

std::optional<double> shownSeconds(const std::string& shown)
{
    // An envelope's release shows its rate before the time: "R50~1.3s", or "~1.3s". A host reads
    // at most 7 characters of a display, which often cuts the unit off: a time after the tilde
    // without one is in seconds when it has decimals ("R50~1.3"), else in milliseconds ("R50~350").
    std::string text = squashed(shown);
    const size_t tilde = text.find('~');
    if (tilde == std::string::npos)
        return secondsOf(text, false, true);
    text.erase(0, tilde + 1);
    if (const auto number = readNumber(text); number && number->unit.empty())
        return text.find('.') != std::string::npos ? number->number : number->number / 1000.0;
    return secondsOf(text, false, true);
}

bool shownTextMatches(const std::string& text, const std::string& shown, const std::string& label)
{
    const std::string wanted = squashed(text), seen = squashed(shown);
    if (wanted.empty() || seen.empty())
        return false;
    if (wanted == seen || wanted == seen + squashed(label))
        return true;
    const auto a = readNumber(wanted), b = readNumber(seen);
    if (!a || !b || a->number != b->number)
        return false;
    return a->unit.empty() || a->unit == b->unit || a->unit == squashed(label);
}

ParamValueText::ParamValueText(HostSession& session, std::int32_t index) : _session(session), _index(index)
{
    _label = session.getText(effGetParamLabel, index);
    VstParameterProperties properties{};
    if (session.dispatch(effGetParameterProperties, index, 0, &properties) != 0 &&
        (properties.flags & kVstParameterUsesIntegerMinMax) != 0) {
        const long long steps = static_cast<long long>(properties.maxInteger) - properties.minInteger + 1;
        if (steps >= 2 && steps <= s_maxDiscreteSteps)
            _discreteSteps = static_cast<std::int32_t>(steps);
    }
}

std::string ParamValueText::showAt(float value)
{
    _session.setParameter(_index, value);
    return _session.getText(effGetParamDisplay, _index);
}

const std::vector<ParamValueText::Sample>& ParamValueText::samples()
{
    if (!_samples.empty())
        return _samples;
    if (isDiscrete()) {
        // Step i at i / (steps - 1): the step whether the plug-in rounds or truncates.
        for (std::int32_t i = 0; i < _discreteSteps; ++i) {
            const float value = static_cast<float>(i) / static_cast<float>(_discreteSteps - 1);
            _samples.push_back({value, showAt(value)});
        }
        const bool bDistinct =
            std::adjacent_find(_samples.begin(), _samples.end(), [](const Sample& a, const Sample& b) {
                return a.shown == b.shown;
            }) == _samples.end();
        if (bDistinct)
            return _samples;
        // Its steps are not what its properties say: swept as any other.
        _discreteSteps = 0;
        _samples.clear();
    }
    for (int i = 0; i <= s_sweepSteps; ++i) {
        const float value = static_cast<float>(i) / s_sweepSteps;
        _samples.push_back({value, showAt(value)});
    }
    return _samples;
}

std::string ParamValueText::shownRange()
{
    const auto& all = samples();
    if (isDiscrete()) {
        std::string list;
        for (size_t i = 0; i < all.size() && i < s_choicesInMessage; ++i)
            list += (i > 0 ? ", " : "") + quoted(all[i].shown);
        if (all.size() > s_choicesInMessage)
            list += ", ...";
        return "its choices are " + list;
    }
    return "it shows " + quoted(all.front().shown) + " at 0 to " + quoted(all.back().shown) + " at 1";
}

ParamValueText::Found ParamValueText::find(const std::string& text)
{
    // The plug-in's own conversion, when it has one.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.resize(std::max<size_t>(buffer.size() + 1, 256), '\0');
    if (_session.dispatch(effString2Parameter, _index, 0, buffer.data()) != 0) {
        return {_session.getParameter(_index), _session.getText(effGetParamDisplay, _index), true};
    }

    const auto& all = samples();
    // A time typed as a user would ("1.3", "1.3s", "800ms") on a parameter that shows times: the
    // shown texts are read in seconds, whatever unit or prefix they carry ("R50~1.3s", "350ms").
    // Never read as a count of the milliseconds a short time shows: "1" is not "1.0ms".
    const auto typed = typedSeconds(text);
    const bool bTime = typed && showsTimes();
    if (bTime) {
        const auto sameTime = [&](const std::string& shown) {
            const auto seconds = shownSeconds(shown);
            return seconds && std::fabs(*seconds - *typed) <= 1e-9 * std::fabs(*typed);
        };
        if (auto found = firstShowing(sameTime))
            return *found;
        if (auto found = narrowDown(*typed, shownSeconds, sameTime))
            return *found;
        // Beyond its range, or between the steps of a stepped one: the closest time it shows.
        const Sample* pClosest = nullptr;
        double closest = 0.0;
        for (const Sample& sample : all) {
            const auto seconds = shownSeconds(sample.shown);
            if (seconds && (!pClosest || std::fabs(*seconds - *typed) < closest))
                pClosest = &sample, closest = std::fabs(*seconds - *typed);
        }
        if (pClosest) {
            showAt(pClosest->value);
            return {pClosest->value, pClosest->shown, false};
        }
    }

    const auto matches = [&](const std::string& shown) { return shownTextMatches(text, shown, _label); };
    if (auto found = bTime ? std::nullopt : firstShowing(matches))
        return *found;

    // A number between two sweep points: halved down to the value that shows it, or the closest.
    const auto wanted = readNumber(squashed(text));
    const auto numberOf = [&](const std::string& shown) -> std::optional<double> {
        const auto number = readNumber(squashed(shown));
        if (!number || !(wanted->unit.empty() || wanted->unit == number->unit || wanted->unit == squashed(_label)))
            return std::nullopt;
        return number->number;
    };
    if (wanted && !bTime && numberOf(all.front().shown)) {
        if (auto found = narrowDown(wanted->number, numberOf, matches))
            return *found;
    }
    const std::string name = _session.getText(effGetParamName, _index);
    // A plain number is the value shown: one meant as a normalised value needs its own form.
    const std::string normalisedHint =
        wanted && wanted->unit.empty() && wanted->number >= 0.0 && wanted->number <= 1.0
            ? "; n" + text + " would be the normalised value " + text : "";
    throw HostError(ExitCode::failure, "parameter " + std::to_string(_index) + " \"" + name +
                                           "\" never shows " + quoted(text) + ": " + shownRange() +
                                           " (vsthost info --param lists them)" + normalisedHint);
}

std::optional<ParamValueText::Found> ParamValueText::firstShowing(const ShownTest& matches)
{
    // The middle of the first run of values that show the text.
    const auto& all = samples();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!matches(all[i].shown))
            continue;
        size_t j = i;
        while (j + 1 < all.size() && matches(all[j + 1].shown))
            ++j;
        const Sample& chosen = all[(i + j) / 2];
        showAt(chosen.value);
        return Found{chosen.value, chosen.shown, true};
    }
    return std::nullopt;
}

std::optional<ParamValueText::Found> ParamValueText::narrowDown(double wanted, const ShownNumber& numberOf,
                                                                const ShownTest& matches)
{
    if (isDiscrete())
        return std::nullopt;
    const auto& all = samples();
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        const auto a = numberOf(all[i].shown), b = numberOf(all[i + 1].shown);
        if (!a || !b || (*a - wanted) * (*b - wanted) > 0.0)
            continue;
        float low = all[i].value, high = all[i + 1].value;
        double lowNumber = *a, highNumber = *b;
        for (int k = 0; k < s_narrowings && high - low > 0.0f; ++k) {
            const float middle = low + (high - low) / 2.0f;
            if (middle <= low || middle >= high)
                break;
            const std::string shown = showAt(middle);
            if (matches(shown))
                return Found{middle, shown, true};
            const auto m = numberOf(shown);
            if (!m)
                break;
            if ((*m - wanted) * (lowNumber - wanted) > 0.0)
                low = middle, lowNumber = *m;
            else
                high = middle, highNumber = *m;
        }
        const bool bLow = std::fabs(lowNumber - wanted) <= std::fabs(highNumber - wanted);
        const float value = bLow ? low : high;
        return Found{value, showAt(value), false};
    }
    return std::nullopt;
}

bool ParamValueText::showsTimes()
{
    const auto& all = samples();
    return shownSeconds(all.front().shown) && shownSeconds(all.back().shown);
}

void ParamValueText::describe(std::ostream& out, const std::string& title)
{
    const float original = _session.getParameter(_index);
    const std::string shown = _session.getText(effGetParamDisplay, _index);
    out << title << "\n";
    out << "  value: " << format(original) << " → " << quoted(shown) << "\n";
    if (!_label.empty())
        out << "  label: " << quoted(_label) << "\n";
    if (shown.empty()) {
        out << "  shows no value (its part does not exist)\n";
        return;
    }
    const auto& all = samples();
    if (isDiscrete()) {
        out << "  choices: " << all.size() << ", one step " << format(1.0 / (all.size() - 1)) << " (1/"
            << all.size() - 1 << ")\n";
        for (const Sample& s : all)
            out << "    " << format(s.value) << " → " << quoted(s.shown) << "\n";
    } else {
        // Runs of equal texts along the sweep: a parameter with few of them is a stepped one, and
        // each step is listed with the middle of its run.
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t i = 0; i < all.size(); ++i)
            if (i == 0 || all[i].shown != all[i - 1].shown)
                runs.push_back({i, i});
            else
                runs.back().second = i;
        if (runs.size() <= s_listedSteps) {
            out << "  steps: " << runs.size() << ", from " << quoted(all.front().shown) << " at 0 to "
                << quoted(all.back().shown) << " at 1, each with a value that shows it\n";
            for (const auto& [first, last] : runs)
                out << "    " << format(all[(first + last) / 2].value) << " → " << quoted(all[first].shown)
                    << "\n";
        } else {
            out << "  range: " << quoted(all.front().shown) << " at 0 to " << quoted(all.back().shown)
                << " at 1, continuous (" << runs.size() << " different texts in " << all.size()
                << " even steps)\n";
            for (int quarter = 0; quarter <= 4; ++quarter) {
                const Sample& s = all[static_cast<size_t>(quarter) * (all.size() - 1) / 4];
                out << "    " << format(s.value) << " → " << quoted(s.shown) << "\n";
            }
        }
    }
    _session.setParameter(_index, original);
}

}  // namespace VstHost
