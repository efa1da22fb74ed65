#pragma once

namespace Synth {

class ModMatrixGroup;
class ModProvider;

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

// The sum of `count` terms gathered beforehand for `provider`, in the build named by the suffix, as
// ModRouting::sum adds them: for renders that read one destination of many voices and gather its
// terms once.
void sumRoutingTermsSSE(const ModRoutingTerm* pTerms, int count, bool bStepLevel, ModProvider& provider,
                        float* pOut);
void sumRoutingTermsAVX(const ModRoutingTerm* pTerms, int count, bool bStepLevel, ModProvider& provider,
                        float* pOut);
void sumRoutingTermsAVX2(const ModRoutingTerm* pTerms, int count, bool bStepLevel, ModProvider& provider,
                         float* pOut);

}  // namespace Synth
