#pragma once

#include "Parameters/ParameterT.h"
#include "records/AlgID.h"

#include <cstdint>
#include <vector>

namespace Synth {

// The part's algorithm as a parameter value. Only the algorithm byte counts as the value: a store
// that changes only the variant (which imported voice the algorithm came from) is no change, sets
// no dirty flag and tells nobody.
struct AlgorithmValue
{
    constexpr AlgorithmValue() = default;
    constexpr AlgorithmValue(AlgID a) : id(a) {}
    // An algorithm chosen in this system: no variant.
    explicit constexpr AlgorithmValue(int algorithm) : id{static_cast<std::int8_t>(algorithm), -1} {}

    AlgID id;

    friend bool operator==(AlgorithmValue a, AlgorithmValue b) { return a.id.algorithm == b.id.algorithm; }
    friend bool operator!=(AlgorithmValue a, AlgorithmValue b) { return !(a == b); }
};

// The algorithm kept in the part's record as two bytes written at once (std::atomic_ref), so the
// renderer reads an algorithm and its variant together.
class AlgorithmStorage
{
public:
    static constexpr bool s_bChecked = false;
    struct Arg
    {
        AlgID* pValue = nullptr;
        PartEngineLink* pLink = nullptr;
    };

    explicit AlgorithmStorage(Arg arg);

    AlgorithmValue load() const { return {std::atomic_ref<AlgID>(*_pValue).load(std::memory_order_relaxed)}; }
    void store(AlgorithmValue v) { std::atomic_ref<AlgID>(*_pValue).store(v.id, std::memory_order_relaxed); }
    PartEngineLink* getLink() const { return _pLink; }

private:
    AlgID* _pValue;
    PartEngineLink* _pLink;
};

// What a parameter that follows the algorithm (the feedback source, the operator level) offers.
class AlgorithmDependant
{
public:
    // The context is a copy with the update type "controlling change" (during a bulk load without
    // repaint).
    virtual void onAlgorithmChange(AlgID algorithm, const ParamChangeContext* pContext) = 0;

protected:
    ~AlgorithmDependant() = default;
};

// The part's "Algorithm": one of the 39 algorithms by name ("1-1" .. "6-1"). Texts of older
// versions numbered the algorithms differently; their values are converted on load.
class AlgorithmParam : public ParameterT<AlgorithmValue, AlgorithmStorage>
{
    using Base = ParameterT<AlgorithmValue, AlgorithmStorage>;

public:
    static constexpr AlgID s_initial{6, -1};  // "2-1"

    AlgorithmParam(GroupParamT* pOwner, AlgorithmStorage::Arg storage);

    AlgID getAlgorithm() const { return getValue().id; }
    // Dependants register once at construction and live as long as the parameter.
    void addDependant(AlgorithmDependant* pDependant) { _dependants.push_back(pDependant); }

    AlgorithmValue getMin() const override { return {{0, -1}}; }
    AlgorithmValue getMax() const override { return {{38, -1}}; }
    AlgorithmValue getZeroValue() const override { return {{0, -1}}; }
    float normalise(AlgorithmValue v) const override;
    AlgorithmValue denormalise(float n) const override;
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    std::string getValueText(int style) const override;
    std::pair<int, int> getDisplayRange() const override { return {0, 38}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return AlgID::s_algorithmCount; }
    std::string getChoiceText(int i) const override;
    int getInt() const override { return getValue().id.algorithm; }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

    // The algorithm and variant a text of format version `version` means by the normalised n.
    static AlgID fromStored(float n, int version);

protected:
    AlgorithmValue valueFromInt(int i) const override;
    void onStored(bool bChanged, const ParamChangeContext* pContext) override;

private:
    std::vector<AlgorithmDependant*> _dependants;
};

}  // namespace Synth
