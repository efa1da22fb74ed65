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

// The sum of matrix destination `destination` (0..24) for `provider` (the part or one of its
// voices), in the build named by the suffix (4 floats to pOut in the SSE build, 8 in the others):
// over the destination's pairs in stored order, the provider's value of the pair's source with its
// row's polarity, times the row's amount. Destinations from 19 on read the once-per-step values.
// No pair gives 0 without asking any source.
void sumRoutingSSE(const ModMatrixGroup& matrix, int destination, ModProvider& provider, float* pOut);
void sumRoutingAVX(const ModMatrixGroup& matrix, int destination, ModProvider& provider, float* pOut);
void sumRoutingAVX2(const ModMatrixGroup& matrix, int destination, ModProvider& provider, float* pOut);

// The sum of `count` terms gathered beforehand for `provider`, in the build named by the suffix, as
// sumRouting adds them: for renders that read one destination of many voices and gather its
// terms once.
void sumRoutingTermsSSE(const ModRoutingTerm* pTerms, int count, bool bStepLevel, ModProvider& provider,
                        float* pOut);
void sumRoutingTermsAVX(const ModRoutingTerm* pTerms, int count, bool bStepLevel, ModProvider& provider,
                        float* pOut);
void sumRoutingTermsAVX2(const ModRoutingTerm* pTerms, int count, bool bStepLevel, ModProvider& provider,
                         float* pOut);

}  // namespace Synth
