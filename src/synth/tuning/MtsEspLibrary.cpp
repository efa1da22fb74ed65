#include "synth/tuning/MtsEspLibrary.h"

#include <atomic>

namespace Synth {

namespace {
// Constant-initialised, so a finder set by another module's start-up code is never overwritten.
std::atomic<MtsEspLibrary::Finder> s_finder{nullptr};
}  // namespace

bool MtsEspLibrary::isComplete() const
{
    return pRegisterClient && pDeregisterClient && pHasMaster && pShouldFilterNote &&
           pShouldFilterNoteMultiChannel && pGetTuningTable && pGetMultiChannelTuningTable &&
           pUseMultiChannelTuning && pGetScaleName;
}

void MtsEspLibrary::s_setFinder(Finder finder)
{
    s_finder.store(finder, std::memory_order_release);
}

const MtsEspLibrary* MtsEspLibrary::s_find()
{
    Finder finder = s_finder.load(std::memory_order_acquire);
    const MtsEspLibrary* pLibrary = finder ? finder() : nullptr;
    return pLibrary && pLibrary->isComplete() ? pLibrary : nullptr;
}

}  // namespace Synth
