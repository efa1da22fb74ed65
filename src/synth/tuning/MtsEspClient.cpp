/*
 * Answers tuning and note-filter queries through an MTS-ESP library, falling back to equal
 * temperament and no filtering when there is no library or no master. An object registers at most
 * once and deregisters only if it did. The static functions keep a single client for the process
 * behind an atomic pointer, which s_registerProcessClient fills and s_deregisterProcessClient
 * empties; queries made while it is null get the same fallbacks.
 */
#include "synth/tuning/MtsEspClient.h"

#include <atomic>
#include <cmath>

namespace Synth {

namespace {

// Read by the audio threads of every engine, swapped only when the first engine is built or the
// last one destroyed, so no engine is rendering while its client goes away.
std::atomic<MtsEspClient*> s_pProcessClient{nullptr};

bool isMidiKey(int key)
{
    return key >= 0 && key <= 127;
}
bool isMidiChannel(int channel)
{
    return channel >= 0 && channel <= 15;
}

}  // namespace

MtsEspClient::MtsEspClient(const MtsEspLibrary* pLibrary)
{
    // An incomplete library is treated like none. Calls through _library depend on _bRegistered,
    // directly or by way of hasMaster, so none is made without this copy.
    if (pLibrary && pLibrary->isComplete()) {
        _library = *pLibrary;
        _library.pRegisterClient();
        _bRegistered = true;
    }
}

MtsEspClient::~MtsEspClient()
{
    if (_bRegistered)
        _library.pDeregisterClient();
}

bool MtsEspClient::hasMaster() const
{
    return _bRegistered && _library.pHasMaster();
}

bool MtsEspClient::shouldFilterNote(int key, int channel) const
{
    // The range check comes first, so only keys 0 to 127 are narrowed to char and passed on.
    if (!isMidiKey(key) || !hasMaster())
        return false;
    // A channel outside 0 to 15 selects the query that takes no channel.
    if (isMidiChannel(channel))
        return _library.pShouldFilterNoteMultiChannel(static_cast<char>(key), static_cast<char>(channel));
    return _library.pShouldFilterNote(static_cast<char>(key));
}

double MtsEspClient::noteToFrequency(int key, int channel) const
{
    if (!isMidiKey(key) || !hasMaster())
        return s_equalTemperament(key);
    // The channel's own table wins if the library reports one in use; a null result falls through
    // to the shared table.
    const double* pTable = nullptr;
    if (isMidiChannel(channel) && _library.pUseMultiChannelTuning(static_cast<char>(channel)))
        pTable = _library.pGetMultiChannelTuningTable(static_cast<char>(channel));
    if (!pTable)
        pTable = _library.pGetTuningTable();
    // A master that offers no table at all leaves the key where it would be without one.
    return pTable ? pTable[key] : s_equalTemperament(key);
}

double MtsEspClient::s_equalTemperament(int key)
{
    // Key 69 gives 440 Hz, and 81, twelve keys up, gives 880. The formula also holds for keys
    // outside 0 to 127, which noteToFrequency sends here.
    return 440.0 * std::exp2((key - 69) / 12.0);
}

void MtsEspClient::s_registerProcessClient()
{
    if (s_pProcessClient.load(std::memory_order_acquire))
        return;
    MtsEspClient* pClient = new MtsEspClient(MtsEspLibrary::s_find());
    MtsEspClient* pExpected = nullptr;
    // If another thread installed its client first, the exchange fails and this one is deleted,
    // which also undoes its registration.
    if (!s_pProcessClient.compare_exchange_strong(pExpected, pClient, std::memory_order_acq_rel))
        delete pClient;
}

void MtsEspClient::s_deregisterProcessClient()
{
    // The exchange hands the pointer to one caller only, and deleting null has no effect, so a
    // repeated call does nothing. No thread may still be using the client at this point.
    delete s_pProcessClient.exchange(nullptr, std::memory_order_acq_rel);
}

bool MtsEspClient::s_hasProcessClient()
{
    return s_pProcessClient.load(std::memory_order_acquire) != nullptr;
}

bool MtsEspClient::s_processShouldFilterNote(int key, int channel)
{
    // Loaded once into a local, so the null test and the call see the same pointer.
    const MtsEspClient* pClient = s_pProcessClient.load(std::memory_order_acquire);
    return pClient && pClient->shouldFilterNote(key, channel);
}

double MtsEspClient::s_processNoteToFrequency(int key, int channel)
{
    const MtsEspClient* pClient = s_pProcessClient.load(std::memory_order_acquire);
    return pClient ? pClient->noteToFrequency(key, channel) : s_equalTemperament(key);
}

}  // namespace Synth
