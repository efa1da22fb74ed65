#pragma once

#include "Parameters/ParamChangeContext.h"

// The contexts the tests change parameters in, defined once: the sanitized trees compile a folder
// of tests as one unit, where a copy in each file would be defined twice.

// The user's own edit in the editor, one change at a time.
inline const ParamChangeContext s_edit =
    ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);

// A change with no origin or reason in particular: the render does not ask who made it.
inline const ParamChangeContext s_plainChange{};
