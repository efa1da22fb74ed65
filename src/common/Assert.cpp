#include "common/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace Solvane {

void assertionFailed(const char* expr, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::fflush(stderr);
    std::fflush(stdout);
    std::abort();
}

}  // namespace Solvane
