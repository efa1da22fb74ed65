#pragma once

#include <filesystem>

namespace Patch {

enum PathRelationKind : int
{
    PathsUnrelated = 0,
    PathsSame = 1,
    FirstContainsSecond = 2,
    SecondContainsFirst = 3,
};

// Compares two paths element by element (root name, root directory, then each name), ASCII
// case-insensitively, without touching the file system; an empty path is related to nothing.
int pathRelation(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace Patch
