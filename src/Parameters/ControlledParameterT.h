#pragma once

#include "Parameters/ControllingParamT.h"
#include "Parameters/ParamUIListener.h"
#include "Parameters/ParameterFloatPos.h"
#include "common/Assert.h"

#include <cstdint>
#include <utility>

// A parameter whose meaning (range, text) follows a controlling choice: a rate free in hertz or
// synced to the song tempo as a note division, for example. Its value does not change when the
// choice changes; only what the value means. A tempo-synced kind (given the synth's tempo
// parameter) also listens to the tempo, so that its control shows the division text valid for the
// current tempo.
template <typename BaseT> class ControlledParameterT : public BaseT, private ControllingParamListener
{
public:
    template <typename... Args>
    ControlledParameterT(ControllingParam& controlling, ParameterFloatPos* pTempo, Args&&... args)
        : BaseT(std::forward<Args>(args)...), _pControlling(&controlling), _tempoListener(*this),
          _pTempo(pTempo)
    {
        controlling.addDependant(this);
        if (_pTempo != nullptr)
            _pTempo->addListener(&_tempoListener);
    }

    ~ControlledParameterT() override
    {
        if (_pTempo != nullptr)
            _pTempo->removeListener(&_tempoListener);
    }

    bool isControlled() const override { return true; }

    std::uint8_t getControllingChoice() const { return _pControlling->getChoice(); }
    // The choice parameter itself, for a control that resets it along with this one.
    ParameterBase& getControllingParameter() const { return _pControlling->getControllingParam(); }
    bool isSynced() const { return getControllingChoice() == 1; }
    // The song tempo in quarter notes per minute; 120 without a tempo parameter.
    float getTempo() const { return _pTempo != nullptr ? _pTempo->getValue() : 120.0f; }

protected:
    // Kinds that convert their value on a change of meaning override this and call it.
    void onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext) override
    {
        SOLVANE_ASSERT(pContext->updateContext.type == UpdateContext::Type::ControllingParamChange);
        if (pContext->isBulkLoad())
            SOLVANE_ASSERT(pContext->updateContext.bInval == false);
        // The control re-reads range and text.
        this->dispatchToUI(pContext->bAsync, pContext->updateContext);
        this->notifyControllingChange(pContext);
    }

private:
    ParameterBase* getControlledParameter() override { return this; }

    void onTempoChanged(const ParamChangeContext* pContext)
    {
        if (isSynced())
            this->dispatchToUI(pContext->bAsync, pContext->updateContext);
    }

    class TempoListener : public ParamGroupListener
    {
    public:
        explicit TempoListener(ControlledParameterT& owner) : _owner(owner) {}
        Kind getKind() const override { return Kind::Tempo; }
        void onParamChanged(ParameterBase*, const ParamChangeContext* pContext) override
        {
            _owner.onTempoChanged(pContext);
        }

    private:
        ControlledParameterT& _owner;
    };

    ControllingParam* const _pControlling;
    TempoListener _tempoListener;
    ParameterFloatPos* const _pTempo;
};
