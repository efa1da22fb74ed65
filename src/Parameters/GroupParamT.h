#pragma once

#include "Parameters/LoadContext.h"
#include "Parameters/ParamBlock.h"
#include "Parameters/ParameterBase.h"

#include <atomic>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// A named node of a parameter tree: its own parameters in a fixed order, its child groups in a
// fixed order and its parent. It locks, resets and randomises its subtree, forwards listener
// registration to the root of its tree, numbers its parameters for the host, and reads and writes
// its subtree as a text block:
//
//   *** name ***
//   paramName=0.5        (normalised value, ten significant digits, "!" when locked)
//   ...child blocks...
//
// The group neither owns nor destroys its parameters or child groups: they are members of the
// concrete group, which builds them in its constructor. The tree's shape never changes afterwards.
class GroupParamT : public ParamBlock, public MultiGroupLink
{
public:
    GroupParamT(GroupParamT* pParent, std::string name, std::initializer_list<ParameterBase*> params);
    // For kinds that extend a base kind's list with parameters of their own.
    GroupParamT(GroupParamT* pParent, std::string name, std::vector<ParameterBase*> params);
    virtual ~GroupParamT();
    GroupParamT(const GroupParamT&) = delete;
    GroupParamT& operator=(const GroupParamT&) = delete;

    void setLockedAll(bool bLocked) override;
    void resetAll(ParameterBase::ResetKind kind, const ParamChangeContext* pContext) override;
    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    virtual void addParamListener(ParameterBase* pParam, ParamGroupListener* pListener);
    virtual void removeParamListener(ParameterBase* pParam, ParamGroupListener* pListener);
    virtual std::vector<ParamGroupListener*> getParamListeners(const ParameterBase* pParam) const;
    virtual bool readHeader(std::istream& is, LoadContext& lc);
    virtual void readValues(std::istream& is, LoadContext& lc);
    virtual void readChildGroups(std::istream& is, LoadContext& lc);
    // The version hook: applies the name/value map to the own parameters. Groups whose names or
    // value mappings changed between versions override it, convert what they know, and call it.
    virtual void applyValues(LoadContext& lc);

    // Tells the listeners of the whole tree, beyond the parameter's own, of a change: the root of a
    // tree that keeps such listeners overrides it. Any thread; never waits.
    virtual void notifyTreeListeners(ParameterBase* pParam, const ParamChangeContext* pContext) const
    {
        if (_pParent != nullptr)
            _pParent->notifyTreeListeners(pParam, pContext);
    }

    ParamBlock* getBlock(std::uint16_t blockIndex) override { return this; }
    bool hasMultiGroup(const ParameterBase* pParam) const override { return false; }
    ParamBlock* getMultiGroup(const ParameterBase* pParam) override { return nullptr; }

    // Answers whether the top block's header matched.
    bool readText(std::istream& is, LoadContext& lc);
    void writeText(std::ostream& os, bool bWithLocks) const;

    int getParamCount() const;
    void revertAll(const ParamChangeContext* pContext);
    bool isMostlyLocked() const;
    void refreshUI(UpdateContext uc);

    // Numbers the subtree's parameters for the host from base on, in text order; answers the
    // next free index.
    int assignHostIndices(int base);
    // The parameter at a position of the subtree in text order, or null.
    ParameterBase* getParamAt(int index) const;
    ParameterBase* findParam(std::string_view name) const;
    GroupParamT* findGroup(std::string_view name) const;

    GroupParamT* getParent() const { return _pParent; }
    const std::string& getName() const { return _name; }
    const std::vector<ParameterBase*>& getParams() const { return _params; }
    const std::vector<GroupParamT*>& getGroups() const { return _groups; }

    // The header test of readHeader on one line that begins with "*** ".
    bool matchesHeader(std::string_view line, bool bRelaxed) const;

protected:
    void addGroup(GroupParamT* pChild);
    // Parameters that are members of a member object: their addresses exist only once that object
    // is built, after the group's own construction.
    void appendParams(std::initializer_list<ParameterBase*> params) { _params.insert(_params.end(), params); }

private:
    std::vector<ParameterBase*> _params;
    std::vector<GroupParamT*> _groups;
    GroupParamT* const _pParent;
    const std::string _name;
    mutable std::atomic<int> _paramCount{0};
};
