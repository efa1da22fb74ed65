#include "render/FxUnit.h"

namespace Synth {

FxUnit::~FxUnit() = default;

}  // namespace Synth
