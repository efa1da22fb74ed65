#include "render/output/OutputLevelRamp.h"

#include "records/PartData.h"

namespace Synth {

OutputLevelRamp::OutputLevelRamp(const PartData& part) : _pLevel(&part.outputLevel), _pMute(&part.mute)
{
    settle();
}

void OutputLevelRamp::settle()
{
    _current = takeTarget();
    _bSettled = 1;
}

bool OutputLevelRamp::testSilent()
{
    if (_pMute->load() == 0)
        return false;
    _target = 0.0f;
    _bSettled = static_cast<std::uint8_t>(_bSettled != 0 && _current == 0.0f);
    return _bSettled != 0;
}

// The parameter side stores these without a lock while the audio thread renders.
float OutputLevelRamp::takeTarget()
{
    _target = _pMute->load() != 0 ? 0.0f : _pLevel->load();
    return _target;
}

}  // namespace Synth
