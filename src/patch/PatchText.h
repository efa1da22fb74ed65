#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class GroupParamT;

namespace Patch {

// A patch as text: the header ("Patch=" name, "Ver=" format version, "Parts=" count), the Synth
// tree's text block, and one record per part ("Part=" name, "Type=", "Ver=", "Size=" and exactly
// that many bytes of the part tree's text block). This is the host chunk's body and the content of
// a patch file.
//
// Lines of the header and of the record keys are read as the patch files have always been read:
// at most 49 characters, a longer line ends the reading.
struct PatchText
{
    static constexpr std::uint32_t s_currentVersion = 8;
    static constexpr int s_maxParts = 4;

    struct PartRecord
    {
        std::string name;
        std::uint32_t version = 0;
        std::string text;
    };

    std::string name;
    std::uint32_t version = 0;
    std::string synthBlock;
    std::vector<PartRecord> parts;

    // Reads a patch text. Only the current layout (format version 3 and later) is read; a text in
    // the older one-part layout, one without parts and one with more than four parts are refused
    // with PatchException. Whatever follows the last record (the host's program marker) is left
    // unread.
    static PatchText parse(const std::string& text);

    // Writes the live state: the Synth tree and each part tree, their locks included.
    static void write(std::ostream& os, const std::string& name, const GroupParamT& synth,
                      const std::vector<const GroupParamT*>& parts, const std::vector<std::string>& partNames);
};

}  // namespace Patch
