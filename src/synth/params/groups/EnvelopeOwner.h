#pragma once

namespace Synth {

class EnvelopeGroup;
class LevelDbParam;
class OperatorRole;

// What an operator envelope needs of the operator group that owns it: the operator's level (the
// time scale of its release), its place in the algorithm, its sibling operators' envelopes (for
// copies between operators) and its part's flag byte.
class EnvelopeOwner
{
public:
    virtual const LevelDbParam& getAmplitudeParam() const = 0;
    virtual const OperatorRole& getRole() const = 0;
    // The envelope of operator opIndex (0..5) of the same part.
    virtual EnvelopeGroup* getOperatorEnvelope(int opIndex) = 0;
    virtual bool isPartFlagSet() const = 0;

protected:
    ~EnvelopeOwner() = default;
};

}  // namespace Synth
