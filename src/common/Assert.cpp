/*
 * Formats a failed assertion into a fixed buffer, logs it, then throws or aborts as one
 * process-wide atomic setting says.
 */
#include "common/Assert.h"

#include "common/AssertionAction.h"
#include "common/ProcessLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Solvane {

namespace {

std::atomic<AssertionAction> s_action{AssertionAction::EndProcess};

}  // namespace

void setAssertionAction(AssertionAction action) noexcept
{
    s_action.store(action, std::memory_order_relaxed);
}

AssertionAction getAssertionAction() noexcept
{
    return s_action.load(std::memory_order_relaxed);
}

void assertionFailed(const char* expr, const char* file, int line)
{
    char text[1024];
    const int n =
        std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    // snprintf returns the length the whole text needs, so a 1500-character message is cut to the
    // 1023 that fit; a negative result logs nothing.
    const std::string_view logged(text, n > 0 ? std::min(static_cast<std::size_t>(n), sizeof text - 1) : 0);
    ProcessLog::write(logged);
    // The exception's text drops the last logged character, normally the newline.
    if (getAssertionAction() == AssertionAction::Throw)
        throw AssertionFailure(std::string(text, logged.empty() ? 0 : logged.size() - 1));
    std::abort();
}

}  // namespace Solvane
