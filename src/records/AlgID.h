#pragma once

#include "SIMD/BitVectorT.h"

#include <cstdint>
#include <vector>

namespace Synth {

// A set of operators: bit i set means operator i + 1 is a member.
using OperatorSet = BitVectorT<std::uint8_t>;

// Names one of the 39 algorithms (fixed networks of six operators, each a carrier of the part's
// output or a modulator of other operators) and answers every question about its network. The
// constant tables behind it are the single definition of the networks; the render kernels, the
// algorithm diagram, the operator parameters and the voice import all follow them. Operator
// arguments are indices 0 to 5 (index 0 is operator 1).
struct AlgID
{
    static constexpr int s_algorithmCount = 39;
    static constexpr int s_operatorCount = 6;

    // 0 to 38, the choice index of the part's "Algorithm"; -1 means none.
    std::int8_t algorithm = -1;
    // -1 for an algorithm chosen in this system; 0 to 31 for a part made from an imported
    // 6-operator voice: that voice's algorithm number, counted from 0.
    std::int8_t variant = -1;

    static constexpr int s_importedAlgorithmCount = 32;

    // The algorithm that plays imported 6-operator voice algorithm `number` (0 to 31), with that
    // number as its variant.
    static AlgID fromImported(int number);

    // The algorithm's name, "1-1" to "6-1"; the first digit is its number of carriers.
    const char* getName() const;

    // The six depths: 0 for a carrier, else 1 + the largest depth among the operators it modulates.
    const std::uint8_t* getOperatorDepths() const;

    // Number of carriers, 1 to 6; the carriers are operators 1 up to that number.
    int getCarrierCount() const;
    OperatorSet getCarrierMask() const;

    // The operators that modulate `op` directly.
    OperatorSet getModulatorMask(int op) const;

    // The operators that `op` modulates directly; empty for a carrier.
    OperatorSet getDirectTargets(int op) const;

    // Every operator downstream of `op`, carriers included; empty for a carrier.
    OperatorSet getModulatedOperators(int op) const;

    // The operators on the imported algorithm's feedback path (empty when the variant is -1 or
    // beyond the imported algorithms, as old texts name some): the highest member takes the
    // feedback input, fed by the lowest.
    OperatorSet getVariantModulatorMask() const;

    // Where each imported operator goes in this algorithm (entry c is the index of the imported
    // operator c), or null when the numbering is the same.
    const std::uint8_t* getOperatorOrder() const;

    // The carrier group keyed by operator `op`: the modulators shared by carriers, and the carriers
    // merged into the group, in the order found. Null for an operator that keys no group (a
    // modulator, or a carrier merged into an earlier group). The pointer stays valid for the
    // process's life.
    const std::vector<int>* getCarrierMasterFreqGroup(int op) const;

    bool operator==(const AlgID& other) const
    {
        return algorithm == other.algorithm && variant == other.variant;
    }
    bool operator!=(const AlgID& other) const { return !(*this == other); }
};

}  // namespace Synth
