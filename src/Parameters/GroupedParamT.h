#pragma once

#include "Parameters/GroupParamT.h"
#include "common/Assert.h"

#include <cstdint>
#include <utility>

// A parameter that belongs to a block of related parameters: with the scope "whole block", reset,
// randomise and lock reach the whole block through the owner's MultiGroupLink.
template <typename BaseT>
class GroupedParamT : public BaseT {
public:
    template <typename... Args>
    explicit GroupedParamT(std::uint16_t blockIndex, Args&&... args)
        : BaseT(std::forward<Args>(args)...), _blockIndex(blockIndex)
    {
    }

    virtual std::uint16_t getBlockIndex() const { return _blockIndex; }

    void reset(ParameterBase::ResetKind kind, const ParamChangeContext* pContext) override
    {
        if (pContext->scope != ParamChangeContext::Scope::WholeBlock) {
            BaseT::reset(kind, pContext);
            return;
        }
        // User-originated block resets pass over locks; the parameter's own lock is not consulted.
        const ParamChangeContext c = ParamChangeContext::blockHandOff(
            *pContext, pContext->reason <= ParamChangeContext::Reason::PartListRowAction);
        block()->resetAll(kind, &c);
    }

    void randomise(RandomSource& source, const ParamChangeContext* pContext) override
    {
        if (pContext->scope != ParamChangeContext::Scope::WholeBlock) {
            BaseT::randomise(source, pContext);
            return;
        }
        const ParamChangeContext c = ParamChangeContext::blockHandOff(*pContext, pContext->bIgnoreLock);
        block()->randomiseAll(source, &c);
    }

    void setLocked(bool bLocked, bool bWholeBlock) override
    {
        if (bWholeBlock)
            block()->setLockedAll(bLocked);
        else
            BaseT::setLocked(bLocked, false);
    }

private:
    ParamBlock* block() const
    {
        GroupParamT* pOwner = this->getOwner();
        SOLVANE_ASSERT(pOwner != nullptr);
        return pOwner->getBlock(getBlockIndex());
    }

    const std::uint16_t _blockIndex;
};
