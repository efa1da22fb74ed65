#pragma once

#include "Parameters/ListenerGuard.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/RootGroupParam.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Synth {

class PartParams;

// One host-visible parameter as the host interface describes it: its category (the group, numbered
// from 1 in tree order), the group's name and own parameter count, and its place in the group.
struct HostParamRecord
{
    ParameterBase* pParam = nullptr;
    std::string_view groupName;
    std::int16_t category = 0;
    std::int16_t count = 0;
    std::int16_t index = 0;
};

// The root of the synth's parameter model, "Synth": the engine's "FX Reverb" group as its only
// child, the hidden song tempo, the parts' parameter roots, the whole-synth listeners, and the
// host's numbering of every parameter: the Synth tree's own first, then four equal blocks, one
// per possible part, whatever the number of parts.
//
// Host calls look parameters up on the host's threads while the GUI thread adds and removes parts.
// A lookup runs inside a read section (HostLookup) and sees a published table of the parts; a part
// that leaves is first unpublished, and its removal returns only when every lookup that could
// still see it has ended, so its parameters may be destroyed afterwards.
class SynthParams : public RootGroupParam
{
public:
    static constexpr int s_maxParts = 4;
    static constexpr float s_minTempo = 2.0f;
    static constexpr float s_maxTempo = 480.0f;

    // Open around a host lookup and every use of what it found, on any thread but the one that
    // removes parts. Never waits.
    using HostLookup = ListenerGuard::ReadSection;

    explicit SynthParams(GroupParamT& reverbGroup);
    ~SynthParams() override;

    // Parts join in engine order (at most four) and leave in any order; both on the GUI thread,
    // and a removal never from inside a HostLookup.
    void addPart(PartParams* pPart);
    void removePart(PartParams* pPart);
    int getPartCount() const;
    PartParams* getPart(int position) const;

    // Listeners of every host-visible parameter; they live as long as the synth.
    void addListener(ParamGroupListener* pListener);
    std::vector<ParamGroupListener*> getParamListeners(const ParameterBase* pParam) const override;
    // The whole-synth listeners hear every change of a host-visible parameter.
    void notifyTreeListeners(ParameterBase* pParam, const ParamChangeContext* pContext) const override;
    // Calls f for each whole-synth listener; any thread.
    template <typename F> void forEachSynthListener(F&& f) const
    {
        ListenerGuard::ReadSection section;
        if (const auto* pList = _pSynthListeners.load())
            for (ParamGroupListener* p : *pList)
                f(*p);
    }

    // The parameter with a host index, or null (outside the index space, or in the block of a part
    // that does not exist). Callers other than the GUI thread hold a HostLookup while they use it.
    ParameterBase* getHostParam(int index) const;
    int getHostParamCount() const;
    int getSynthParamCount() const { return static_cast<int>(_hostParams.size()); }
    void buildHostRegistry(std::vector<HostParamRecord>& synthRecords,
                           std::vector<HostParamRecord>& partRecords) const;

    // The song tempo from the host (quarter notes per minute): a value above the range is halved
    // once, what is still outside the range is clamped, and a value that is not finite is ignored.
    void setHostTempo(double bpm);
    ParameterFloatPos& getTempo() { return _tempo; }
    GroupParamT& getFxGroup() { return *_pFxGroup; }
    // The reverb group, asked for by the first part reading a text that kept the reverb inside it.
    GroupParamT* getLegacyPartChild(const PartParams* pPart) const;

    void setCurrentPart(int index);
    int getCurrentPartIndex() const { return _currentPartIndex.load(std::memory_order_relaxed); }
    PartParams* getCurrentPartParams() const;

private:
    struct PartTable
    {
        std::array<PartParams*, s_maxParts> parts{};
        int count = 0;
    };

    void publish(const PartTable& table);
    int partBase(int position) const { return getSynthParamCount() + position * _perPartCount; }

    GroupParamT* const _pFxGroup;
    ParameterFloatPos _tempo;
    std::vector<ParameterBase*> _hostParams;
    std::atomic<const std::vector<ParamGroupListener*>*> _pSynthListeners{nullptr};
    mutable std::atomic<int> _hostParamCount{0};
    int _perPartCount = 0;
    std::atomic<const PartTable*> _pParts;
    std::atomic<int> _currentPartIndex{0};
};

}  // namespace Synth
