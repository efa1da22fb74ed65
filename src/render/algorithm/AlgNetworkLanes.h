#pragma once

// What both kinds of algorithm kernel read from the topology tables while compiling (kernel
// sources only; see SIMD/Lanes.h): the members of an operator set, the grouped sums, the
// modulation index and the carriers. Whatever a lane holds (a voice or a frame), the same terms
// are added in the same groups, so both kinds give the same numbers.

#include "render/algorithm/OperatorStepLanes.h"

namespace Synth::SIMD_NS {

using Topology = AlgTopology;
constexpr int s_ops = Topology::s_operatorCount;

// The modulation index in radians of a modulator at full amplitude.
inline Floats modulationIndex()
{
    return Floats::broadcast(14.0f);
}

// The members of an operator set in ascending order.
struct Members
{
    int count = 0;
    int index[s_ops] = {};
};

constexpr Members membersOf(unsigned mask)
{
    Members members;
    for (int op = 0; op < s_ops; ++op)
        if (((mask >> op) & 1) != 0)
            members.index[members.count++] = op;
    return members;
}

// The sum of the terms of the operators in `mask`, taken in ascending operator number and added in
// pairs: a + b, (a + b) + c, (a + b) + (c + d), ((a + b) + (c + d)) + e,
// ((a + b) + (c + d)) + (e + f). Every build groups every sum this way.
template <unsigned mask> SIMD_INLINE Floats pairwiseSum(const Floats* terms)
{
    constexpr Members m = membersOf(mask);
    static_assert(m.count >= 1);
    if constexpr (m.count == 1)
        return terms[m.index[0]];
    else if constexpr (m.count == 2)
        return terms[m.index[0]] + terms[m.index[1]];
    else if constexpr (m.count == 3)
        return (terms[m.index[0]] + terms[m.index[1]]) + terms[m.index[2]];
    else {
        const Floats quad = (terms[m.index[0]] + terms[m.index[1]]) + (terms[m.index[2]] + terms[m.index[3]]);
        if constexpr (m.count == 4)
            return quad;
        else if constexpr (m.count == 5)
            return quad + terms[m.index[4]];
        else
            return quad + (terms[m.index[4]] + terms[m.index[5]]);
    }
}

// One frame's values of the operators: their outputs and, for modulators, the outputs scaled by
// the modulation index, each formed once and reused by every operator it modulates.
struct FrameValues
{
    Floats output[s_ops];
    Floats modulation[s_ops];
};

// The carriers are operators 1 up to their count.
constexpr unsigned carrierMask(int alg)
{
    unsigned mask = 0;
    for (int op = 0; op < s_ops; ++op)
        if (Topology::s_depths[alg][op] == 0)
            mask |= 1u << op;
    return mask;
}

}  // namespace Synth::SIMD_NS
