#pragma once

// Assertions stay active in every build: a range violation or an impossible call is a defect
// that must name itself, shipped build included. They never depend on NDEBUG.

namespace Solvane {

// Reports the failed expression with its source file and line, then ends the process or, in a
// plug-in, throws (common/AssertionAction.h).
[[noreturn]] void assertionFailed(const char* expr, const char* file, int line);

}  // namespace Solvane

#define SOLVANE_ASSERT(expr)                                                                                 \
    ((expr) ? static_cast<void>(0) : ::Solvane::assertionFailed(#expr, __FILE__, __LINE__))
