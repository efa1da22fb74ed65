/*
 * Gives plug-in parameters their keys and turns keys back into indices. The names are stored at
 * construction and countParts then numbers the repeated ones in index order, so later lookups need
 * no call to the plug-in. find has to count occurrences in the same order and with the same
 * squashed comparison, or a numbered key would reach another parameter.
 */
#include "vsthost/params/ParamAddress.h"

#include "vsthost/params/Squashed.h"
#include "vsthost/session/HostSession.h"

#include <algorithm>
#include <map>

namespace VstHost {

namespace {

bool isDigits(const std::string& text)
{
    // all_of is true for an empty range; without the first test an empty key, or ":Level", would
    // pass an empty string to std::stoll or std::stoi, which throw.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ParamAddress::ParamAddress(HostSession& session)
{
    // A negative count becomes 0, as the cast to size_t below would make it huge.
    const std::int32_t count = std::max<std::int32_t>(0, session.getEffect()->numParams);
    _names.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        _names.push_back(session.getText(effGetParamName, i));
    countParts();
}

ParamAddress::ParamAddress(std::vector<std::string> names) : _names(std::move(names))
{
    countParts();
}

void ParamAddress::countParts()
{
    // The totals must be complete before parts are given: "Level", "Pan", "level" get 1, 0, 2.
    std::map<std::string, int> seen, total;
    for (const std::string& name : _names)
        ++total[squashed(name)];
    _parts.clear();
    for (const std::string& name : _names) {
        const std::string key = squashed(name);
        const int occurrence = ++seen[key];
        _parts.push_back(total[key] > 1 ? occurrence : 0);
    }
}

int ParamAddress::getPart(std::int32_t index) const
{
    return index >= 0 && index < getCount() ? _parts[static_cast<std::size_t>(index)] : 0;
}

std::string ParamAddress::keyOf(std::int32_t index) const
{
    // getPart accepts an index out of range but getName does not check it, so the caller must pass
    // a valid one.
    const int part = getPart(index);
    return part > 0 ? std::to_string(part) + ":" + getName(index) : getName(index);
}

std::int32_t ParamAddress::find(const std::string& key, std::string* pWhy) const
{
    std::string why;
    std::int32_t found = -1;
    // Digits alone are read as an index, even if a parameter bears that name; "1:606" reaches one
    // named "606".
    if (isDigits(key)) {
        const long long index = key.size() > 9 ? -1 : std::stoll(key);
        if (index < getCount())
            found = static_cast<std::int32_t>(index);
        else
            why = "the plug-in has no parameter " + key + " (it has " + std::to_string(getCount()) + ")";
    } else {
        // "2:NAME": a part number before a colon. A name may hold colons of its own ("Mix D:W").
        int part = 1;
        std::string name = key;
        const size_t colon = key.find(':');
        if (colon != std::string::npos && isDigits(key.substr(0, colon)) && colon <= 3) {
            part = std::stoi(key.substr(0, colon));
            name = key.substr(colon + 1);
        }
        const std::string wanted = squashed(name);
        // An unprefixed name has part 1 and so finds the first match. When nothing is found the
        // loop has run through every name, and seen is the total the message reports.
        int seen = 0;
        for (std::int32_t i = 0; i < getCount() && found < 0; ++i)
            if (squashed(_names[static_cast<std::size_t>(i)]) == wanted && ++seen == part)
                found = i;
        if (found < 0 && seen == 0)
            why = "the plug-in has no parameter \"" + name + "\"";
        else if (found < 0)
            why = "the plug-in has " + std::to_string(seen) + " parameter" + (seen == 1 ? "" : "s") +
                  " named \"" + name + "\"" +
                  (seen == 1 ? " (it belongs to no part)" : " (parts 1 to " + std::to_string(seen) + ")") +
                  ", no part " + std::to_string(part);
    }
    if (pWhy != nullptr)
        *pWhy = why;
    return found;
}

}  // namespace VstHost
