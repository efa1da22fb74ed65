#include "render/effects/FxUnit.h"

namespace Synth {

FxUnit::~FxUnit() = default;

}  // namespace Synth
