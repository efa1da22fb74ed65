#pragma once

#include "Parameters/ParameterBase.h"

#include <cstdint>
#include <span>

// A block: anything that locks, resets and randomises a set of related parameters at once. Every
// group is a block; some groups hand out lighter blocks of selected parameters.
class ParamBlock {
public:
    virtual void setLockedAll(bool bLocked) = 0;
    virtual void resetAll(ParameterBase::ResetKind kind, const ParamChangeContext* pContext) = 0;
    virtual void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) = 0;

protected:
    ~ParamBlock() = default;
};

// The second interface of every group: the block for a block index, and the same parameter across
// sibling groups (the multi-group).
class MultiGroupLink {
public:
    virtual ParamBlock* getBlock(std::uint16_t blockIndex) = 0;
    virtual bool hasMultiGroup(const ParameterBase* pParam) const = 0;
    virtual ParamBlock* getMultiGroup(const ParameterBase* pParam) = 0;

protected:
    ~MultiGroupLink() = default;
};

// A block over a contiguous range of a group's own parameters. A group may keep one and refill it
// with the asking range; it is then valid until the next request and used on the GUI thread only.
class ParamRangeBlock : public ParamBlock {
public:
    ParamRangeBlock() = default;
    explicit ParamRangeBlock(std::span<ParameterBase* const> params) : _params(params) {}

    void assign(std::span<ParameterBase* const> params) { _params = params; }
    std::span<ParameterBase* const> getParams() const { return _params; }

    void setLockedAll(bool bLocked) override;
    void resetAll(ParameterBase::ResetKind kind, const ParamChangeContext* pContext) override;
    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;

private:
    std::span<ParameterBase* const> _params;
};
