#include "patch/disk/ShownFileName.h"

#include "patch/disk/SystemNarrowPath.h"

#include <system_error>

namespace Patch {

std::string shownFileNameOf(const std::filesystem::path& path)
{
    try {
        const std::u8string name = path.filename().u8string();
        return std::string(name.begin(), name.end());
    } catch (const std::system_error&) {
        // A name no UTF-8 can hold (a lone half of a surrogate pair on Windows): the system's own
        // narrow form still names the file, if with a stand-in character.
        return systemNarrowFromPath(path.filename());
    }
}

}  // namespace Patch
