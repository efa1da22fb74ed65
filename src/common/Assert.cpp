#include "common/Assert.h"

#include "common/ProcessLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Solvane {

void assertionFailed(const char* expr, const char* file, int line)
{
    char text[1024];
    const int n =
        std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    if (n > 0)
        ProcessLog::write(std::string_view(text, std::min(static_cast<std::size_t>(n), sizeof text - 1)));
    std::abort();
}

}  // namespace Solvane
