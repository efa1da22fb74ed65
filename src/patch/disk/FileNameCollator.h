#pragma once

#include <filesystem>

namespace Patch {

// Orders file names as the user's own language does (for most languages A before b), the way the
// system's file browser lists them. One process-wide comparer, made on first use.
class FileNameCollator
{
public:
    virtual ~FileNameCollator() = default;
    // Below, at or above 0 as a collates before, with or after b.
    virtual int compare(const std::filesystem::path& a, const std::filesystem::path& b) const = 0;

    static const FileNameCollator& get();
};

}  // namespace Patch
