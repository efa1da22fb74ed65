#pragma once

namespace Synth {

class AlgorithmParam;
class OperatorParams;
class PartEngineAccess;
struct PartData;

// What an operator group needs of the part that owns it: the part's record, its "Algorithm", its
// engine part (null for a part that exists only as data), the sibling operator groups, the
// feedback amount an old part text kept at part level, and the part's flag byte.
class OperatorOwner
{
public:
    virtual PartData& getPartData() = 0;
    virtual AlgorithmParam& getAlgorithmParam() = 0;
    virtual PartEngineAccess* getEngineAccess() = 0;
    virtual OperatorParams* getOperatorGroup(int opIndex) = 0;
    virtual float getLegacyFeedback() const = 0;
    virtual bool isPartFlagSet() const = 0;

protected:
    ~OperatorOwner() = default;
};

}  // namespace Synth
