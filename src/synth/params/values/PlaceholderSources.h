#pragma once

#include "synth/params/values/ModMatrixValueParams.h"

namespace Synth {

// The fixed source selectors of the rows whose source cannot be chosen: the operators' LFO1 and
// LFO2 slots and the amplitude-scaling rows of the modulation wheel. They belong to no group,
// are built when the module loads and live for the process; nothing ever changes them, so any
// thread may read them.
namespace PlaceholderSources {

ModSourceParam& dummyLfo1();  // "Dummy LFO1": source 0, normalised 1/18
ModSourceParam& dummyLfo2();  // "Dummy LFO2": source 1, normalised 2/18
ModSourceParam& dummyMW();    // "Dummy MW": source 4, normalised 5/18

}  // namespace PlaceholderSources

}  // namespace Synth
