/*
 * Runs each operation over the span in order, leaving every parameter to notify for itself; an
 * empty span does nothing.
 */
#include "Parameters/ParamBlock.h"

void ParamRangeBlock::setLockedAll(bool bLocked)
{
    for (ParameterBase* p : _params)
        p->setLocked(bLocked, false);
}

void ParamRangeBlock::resetAll(ParameterBase::ResetKind kind, const ParamChangeContext* pContext)
{
    for (ParameterBase* p : _params)
        p->reset(kind, pContext);
}

void ParamRangeBlock::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    for (ParameterBase* p : _params)
        p->randomise(source, pContext);
}
