#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VstHost {

class HostSession;

// How the host names a plug-in's parameters. A multi-part plug-in gives each part's parameters the
// names of the first part's, so a name alone reaches only the first: the part of a parameter is the
// count of parameters of its name up to and including it, and "2:Part Algorithm" is the second
// parameter named "Part Algorithm". Names are matched without regard to case and blanks.
class ParamAddress
{
public:
    // Reads every parameter's name from the plug-in once.
    explicit ParamAddress(HostSession& session);
    // For tests: the names as the plug-in would give them.
    explicit ParamAddress(std::vector<std::string> names);

    // The parameter a key names: an index ("606"), a name ("Op2 Freq Coarse") or a part and a name
    // ("2:Op2 Freq Coarse"); -1 when there is none. `why` says what is missing then.
    std::int32_t find(const std::string& key, std::string* pWhy = nullptr) const;
    // The parameter's part (1 to the number of parameters sharing its name), 0 for a name of its own.
    int getPart(std::int32_t index) const;
    const std::string& getName(std::int32_t index) const { return _names[static_cast<std::size_t>(index)]; }
    // The key that reaches the parameter by name: "Name" or "2:Name".
    std::string keyOf(std::int32_t index) const;
    std::int32_t getCount() const { return static_cast<std::int32_t>(_names.size()); }

private:
    void countParts();

    std::vector<std::string> _names;
    std::vector<int> _parts;
};

}  // namespace VstHost
