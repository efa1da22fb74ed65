#pragma once

#include <stdexcept>

namespace Solvane {

// What a failed assertion (SOLVANE_ASSERT) does after it is logged. The system's own programs and
// tests end the process, where the defect shows at once. A plug-in is a guest in its host's
// process and must never end it: its entry makes a failure throw AssertionFailure, which the guard
// around every host call and window procedure catches and logs (the call answers its default).
enum class AssertionAction
{
    EndProcess,
    Throw,
};

class AssertionFailure : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Any thread; set once, before the code it concerns runs.
void setAssertionAction(AssertionAction action) noexcept;
AssertionAction getAssertionAction() noexcept;

}  // namespace Solvane
