#pragma once

#include "Parameters/ParamGroupListener.h"
#include "Parameters/ParameterBase.h"
#include "common/TakeRaised.h"

#include <atomic>
#include <cstdint>
#include <span>

// How a group tells the renderer which of its parameters changed: an internal listener on the
// group's parameters sets bits in a byte with an atomic OR, and the renderer takes the byte with
// an atomic exchange against 0 at the start of a step (a byte read as 0 is left alone: no locked
// operation for a step without changes) and recomputes what the bits name. No other lock lies
// between the parameter model and the renderer.
class ChangeFlagsListener : public ParamGroupListener {
public:
    static constexpr std::uint8_t s_everything = 63;

    Kind getKind() const override { return Kind::Internal; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext*) override { raise(bitsFor(pParam)); }

    // The values stored before a raise are visible to the thread that takes the flags.
    void raise(std::uint8_t bits) { _flags.fetch_or(bits, std::memory_order_release); }
    std::uint8_t take() { return takeRaised(_flags); }

    void listenTo(std::span<ParameterBase* const> params)
    {
        for (ParameterBase* p : params)
            p->addListener(this);
    }
    void stopListening(std::span<ParameterBase* const> params)
    {
        for (ParameterBase* p : params)
            p->removeListener(this);
    }

protected:
    ~ChangeFlagsListener() = default;

    // The bits a change of this parameter raises; everything unless the group knows better.
    virtual std::uint8_t bitsFor(const ParameterBase* pParam) const { return s_everything; }

private:
    std::atomic<std::uint8_t> _flags{s_everything};  // a new group has everything to compute
};
