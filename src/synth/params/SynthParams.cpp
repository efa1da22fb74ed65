/*
 * Maps the host's flat parameter indices onto the Synth tree and up to four parts, and passes
 * changes on to the whole-synth listeners. Parts and listeners are kept in tables behind atomic
 * pointers: a writer takes ListenerGuard's write mutex, changes a copy, swaps the pointer and
 * retires the old table, while a reader loads the pointer inside a read section. The constructor
 * numbers the synth's own parameters first, because every part block starts after them; the first
 * part added then fixes the block size.
 */
#include "synth/params/SynthParams.h"

#include "Parameters/ValueText.h"
#include "common/Assert.h"
#include "synth/params/PartParams.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Synth {

namespace {

std::string tempoText(float v, int)
{
    return ValueText::fixed(v, 1, 3);
}

template <typename T> void deleteAs(void* p)
{
    delete static_cast<T*>(p);
}

// The registry walk: one record per own parameter, groups numbered depth first.
void addRecords(const GroupParamT& g, std::int16_t& category, std::vector<HostParamRecord>& records)
{
    const auto& params = g.getParams();
    for (std::size_t i = 0; i < params.size(); ++i)
        records.push_back({params[i], g.getName(), category, static_cast<std::int16_t>(params.size()),
                           static_cast<std::int16_t>(i)});
    // The counter is passed by reference, so the numbering runs on into the child groups and, in
    // buildHostRegistry, from the synth's tree into the part's.
    ++category;
    for (const GroupParamT* pChild : g.getGroups())
        addRecords(*pChild, category, records);
}

}  // namespace

// The part table exists from the start, even while empty, so readers of _pParts need no null
// check, unlike readers of _pSynthListeners.
SynthParams::SynthParams(GroupParamT& reverbGroup)
    : RootGroupParam(nullptr, "Synth", {}), _pFxGroup(&reverbGroup),
      _tempo(this, "Tempo - NON-PUBLIC!",
             FloatParamSpec{120.0f, s_minTempo, s_maxTempo, 1.0f, 20, 4800, tempoText}),
      _pParts(new PartTable)
{
    SOLVANE_ASSERT(reverbGroup.getParent() == this);
    addGroup(&reverbGroup);
    _hostParams.resize(static_cast<std::size_t>(getParamCount()));
    for (int i = 0; i < getParamCount(); ++i)
        _hostParams[static_cast<std::size_t>(i)] = getParamAt(i);
    assignHostIndices(0);
}

SynthParams::~SynthParams()
{
    delete _pParts.load();
    delete _pSynthListeners.load();
}

void SynthParams::publish(const PartTable& table)
{
    // Caller holds the write mutex.
    const PartTable* pOld = _pParts.exchange(new PartTable(table));
    // A lookup may still be reading the old table, so it is retired here instead of deleted.
    ListenerGuard::retire(const_cast<PartTable*>(pOld), &deleteAs<PartTable>);
}

void SynthParams::addPart(PartParams* pPart)
{
    SOLVANE_ASSERT(pPart != nullptr);
    std::lock_guard<std::mutex> lock(ListenerGuard::writeMutex());
    PartTable table = *_pParts.load();
    SOLVANE_ASSERT(table.count < s_maxParts);
    // The first part sets the block size that partBase and getHostParam divide by. It stays when
    // parts leave, so every later part must have the same number of parameters.
    if (_perPartCount == 0)
        _perPartCount = pPart->getParamCount();
    SOLVANE_ASSERT(pPart->getParamCount() == _perPartCount);
    // Numbered before it is published, so a lookup that finds the part also finds its indices set.
    pPart->assignHostIndices(partBase(table.count));
    table.parts[static_cast<std::size_t>(table.count++)] = pPart;
    publish(table);
}

void SynthParams::removePart(PartParams* pPart)
{
    // Waiting for the lookups in flight from inside one would wait for itself.
    SOLVANE_ASSERT(!ListenerGuard::isReading());
    std::lock_guard<std::mutex> lock(ListenerGuard::writeMutex());
    // Parts behind the removed one move up: when B leaves A, B, C, then C goes from position 2 to
    // 1 and is renumbered from partBase(1).
    const PartTable& old = *_pParts.load();
    PartTable table;
    for (int i = 0; i < old.count; ++i)
        if (old.parts[static_cast<std::size_t>(i)] != pPart)
            table.parts[static_cast<std::size_t>(table.count++)] = old.parts[static_cast<std::size_t>(i)];
    if (table.count == old.count)
        return;
    // Position and host block always agree.
    for (int i = 0; i < table.count; ++i)
        table.parts[static_cast<std::size_t>(i)]->assignHostIndices(partBase(i));
    publish(table);
    // Has to follow publish: if it waited earlier, a new lookup could still pick up the old table
    // afterwards.
    ListenerGuard::waitForReaders();
}

int SynthParams::getPartCount() const
{
    HostLookup lookup;
    return _pParts.load()->count;
}

// The section opened here covers the table read and ends on return; using the part on another
// thread needs the caller's own HostLookup.
PartParams* SynthParams::getPart(int position) const
{
    HostLookup lookup;
    const PartTable& table = *_pParts.load();
    return position >= 0 && position < table.count ? table.parts[static_cast<std::size_t>(position)]
                                                   : nullptr;
}

void SynthParams::addListener(ParamGroupListener* pListener)
{
    std::lock_guard<std::mutex> lock(ListenerGuard::writeMutex());
    const auto* pOld = _pSynthListeners.load();
    // Readers may be walking the published list, and growing it in place could move its storage
    // under them, hence the copy.
    auto* pNew =
        pOld != nullptr ? new std::vector<ParamGroupListener*>(*pOld) : new std::vector<ParamGroupListener*>;
    pNew->push_back(pListener);
    _pSynthListeners.store(pNew);
    ListenerGuard::retire(const_cast<std::vector<ParamGroupListener*>*>(pOld),
                          &deleteAs<std::vector<ParamGroupListener*>>);
}

std::vector<ParamGroupListener*> SynthParams::getParamListeners(const ParameterBase* pParam) const
{
    std::vector<ParamGroupListener*> list = RootGroupParam::getParamListeners(pParam);
    if (pParam->getHostIndex() != -1)
        forEachSynthListener([&list](ParamGroupListener& l) { list.push_back(&l); });
    return list;
}

void SynthParams::notifyTreeListeners(ParameterBase* pParam, const ParamChangeContext* pContext) const
{
    if (pParam->getHostIndex() != -1)
        forEachSynthListener(
            [pParam, pContext](ParamGroupListener& l) { l.onParamChanged(pParam, pContext); });
}

ParameterBase* SynthParams::getHostParam(int index) const
{
    if (index < 0)
        return nullptr;
    if (index < getSynthParamCount())
        return _hostParams[static_cast<std::size_t>(index)];
    if (_perPartCount <= 0)
        return nullptr;
    // With 10 synth parameters and 100 per part, index 215 gives r = 205, so position 2 and item
    // 5.
    const int r = index - getSynthParamCount();
    const int position = r / _perPartCount;
    if (position >= s_maxParts)
        return nullptr;
    HostLookup lookup;
    const PartTable& table = *_pParts.load();
    if (position >= table.count)
        return nullptr;
    return table.parts[static_cast<std::size_t>(position)]->getHostParamAt(r % _perPartCount);
}

int SynthParams::getHostParamCount() const
{
    int count = _hostParamCount.load(std::memory_order_relaxed);
    // Counts s_maxParts blocks however many parts exist: 10 synth parameters and 100 per part give
    // 410. Until a first part has set the block size the answer is 0, and that is not cached.
    if (count == 0 && _perPartCount > 0) {
        count = getSynthParamCount() + s_maxParts * _perPartCount;
        _hostParamCount.store(count, std::memory_order_relaxed);
    }
    return count;
}

void SynthParams::buildHostRegistry(std::vector<HostParamRecord>& synthRecords,
                                    std::vector<HostParamRecord>& partRecords) const
{
    std::int16_t category = 1;
    synthRecords.clear();
    partRecords.clear();
    addRecords(*this, category, synthRecords);
    if (const PartParams* pFirst = getPart(0))
        addRecords(*pFirst, category, partRecords);
}

void SynthParams::setHostTempo(double bpm)
{
    // std::clamp would let a NaN through, and infinity would end as the maximum tempo.
    if (!std::isfinite(bpm))
        return;
    // 600 becomes 300; 1200 becomes 600 and is then clamped to 480.
    if (bpm > s_maxTempo)
        bpm *= 0.5;
    const float tempo = std::clamp(static_cast<float>(bpm), s_minTempo, s_maxTempo);
    if (tempo == _tempo.getValue())
        return;
    static constexpr ParamChangeContext s_context = ParamChangeContext::hostTempo();
    _tempo.setValue(tempo, &s_context);
}

GroupParamT* SynthParams::getLegacyPartChild(const PartParams* pPart) const
{
    return getPart(0) == pPart ? _pFxGroup : nullptr;
}

void SynthParams::setCurrentPart(int index)
{
    _currentPartIndex.store(index, std::memory_order_relaxed);
}

PartParams* SynthParams::getCurrentPartParams() const
{
    return getPart(getCurrentPartIndex());
}

}  // namespace Synth
