#include "synth/modulation/ModRoutingSum.h"

#include "common/Assert.h"
#include "synth/params/groups/ModMatrixGroup.h"

namespace Synth {

int gatherRoutingTerms(const ModMatrixGroup& matrix, int destination, ModRoutingTerm* pTerms)
{
    SOLVANE_ASSERT(destination >= 0 && destination < ModMatrixGroup::s_destinationCount);
    const ModRouting& routing = matrix.getRouting(destination);
    const int count = routing.getCount();
    int n = 0;
    for (int i = 0; i < count && i < ModRouting::s_capacity; ++i) {
        const ModRouting::Pair pair = routing.getPair(i);
        // A pair freed by an edit in progress (a reader without the part's mutex) adds nothing.
        if (pair.source == ModRouting::s_free)
            continue;
        const ModMatrixRow row = matrix.getRow(pair.row);
        pTerms[n++] = ModRoutingTerm{pair.source, row.polarity, row.amount};
    }
    return n;
}

}  // namespace Synth
