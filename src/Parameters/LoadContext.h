#pragma once

#include "Parameters/ParamChangeContext.h"

#include <optional>
#include <string>
#include <unordered_map>

// The state of one text-block read: the change context of every value it sets, the format version
// of the text, the name/value pairs of the current block, and whether headers match relaxed.
struct LoadContext {
    struct Entry {
        float value = 0.0f;
        int steps = 0;  // float steps of the value from where its position maps ("0.79~1")
        bool bLocked = false;
    };

    LoadContext(const ParamChangeContext* pChangeContext, int textVersion, bool bRelaxedHeader = false)
        : context(pChangeContext), version(textVersion), relaxedHeader(bRelaxedHeader)
    {
        values.max_load_factor(1.0f);
    }

    const ParamChangeContext* context;
    int version;  // format version of the text; -1 when values do not come from text
    std::unordered_map<std::string, Entry> values;
    bool relaxedHeader;

    // Helpers for the version hooks of groups whose names or values changed between versions.
    const Entry* find(const std::string& name) const
    {
        auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    }
    std::optional<Entry> take(const std::string& name)
    {
        auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        Entry e = it->second;
        values.erase(it);
        return e;
    }
    // Moves an old name's entry to its new name, unless the text already has the new name.
    bool rename(const std::string& oldName, const std::string& newName)
    {
        auto it = values.find(oldName);
        if (it == values.end() || values.count(newName) != 0)
            return false;
        Entry e = it->second;
        values.erase(it);
        values.emplace(newName, e);
        return true;
    }
};
