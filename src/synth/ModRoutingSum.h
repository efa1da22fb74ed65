#pragma once

namespace Synth {

class ModMatrixGroup;

// One term of a destination sum: the value of `source` with `polarity`, times `amount`.
struct ModRoutingTerm
{
    int source;
    int polarity;
    float amount;
};

// The terms of matrix destination `destination` (0..24) in stored order, at most
// ModRouting::s_capacity of them, into pTerms; answers their count. Gathered once per sum outside
// the vector kernels, which then only ask the provider and accumulate.
int gatherRoutingTerms(const ModMatrixGroup& matrix, int destination, ModRoutingTerm* pTerms);

}  // namespace Synth
