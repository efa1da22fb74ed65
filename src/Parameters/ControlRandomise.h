#pragma once

#include "Parameters/ParamChangeContext.h"
#include "Parameters/RandomSource.h"

class ParameterBase;

// The modifier keys held during a mouse gesture on a parameter-bound control; the GUI reads them
// from the platform, the parameter model only interprets them.
struct ModifierKeys {
    bool bShift = false;
    bool bCtrl = false;
    bool bAlt = false;
};

// A middle click on a control randomises its parameter: with Alt the whole block and each
// parameter only with probability 0.5; locks are passed over unless Alt is held without Shift.
// With Ctrl on a parameter that has a multi-group, the same parameter in every member of the
// multi-group (or, with Alt, their blocks) is randomised, passing over locks only with Shift.
namespace ControlRandomise {

RandomSource makeSource(ModifierKeys keys);
ParamChangeContext makeContext(ModifierKeys keys, bool bMultiGroup);
void randomise(ParameterBase& param, ModifierKeys keys);

}  // namespace ControlRandomise
