#pragma once

#include "Parameters/ParameterBase.h"

#include <cstdint>
#include <utility>
#include <vector>

// What every controlled parameter offers its controlling parameter.
class ControllingParamListener {
public:
    virtual void onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext) = 0;
    virtual ParameterBase* getControlledParameter() = 0;

protected:
    ~ControllingParamListener() = default;
};

// The side of a controlling choice that its dependants see: the choice itself and the list of
// dependants, told of every change in registration order. Dependants register once at
// construction and never unregister (both are members of the same group).
class ControllingParam {
public:
    virtual ParameterBase& getControllingParam() = 0;

    std::uint8_t getChoice() { return static_cast<std::uint8_t>(getControllingParam().getInt()); }
    void addDependant(ControllingParamListener* pDependant) { _dependants.push_back(pDependant); }
    const std::vector<ControllingParamListener*>& getDependants() const { return _dependants; }

    // Tells each dependant of the current choice with the update type "controlling change";
    // during a bulk load the controls are told without repaint.
    void notifyDependants(const ParamChangeContext& context)
    {
        ParamChangeContext c = context;
        c.updateContext.type = UpdateContext::Type::ControllingParamChange;
        if (c.isBulkLoad())
            c.updateContext.bInval = false;
        const std::uint8_t choice = getChoice();
        for (ControllingParamListener* pDependant : _dependants)
            pDependant->onControllingParamChange(choice, &c);
    }

protected:
    ~ControllingParam() = default;

private:
    std::vector<ControllingParamListener*> _dependants;
};

// The 2-entry choice that drives its ControlledParameterT dependants (free values or tempo
// divisions, for example). Every store of a new value tells the dependants after the store and
// before the parameter's own notification.
template <typename BaseT>
class ControllingParamT : public BaseT, public ControllingParam {
public:
    template <typename... Args>
    explicit ControllingParamT(Args&&... args) : BaseT(std::forward<Args>(args)...)
    {
    }

    ParameterBase& getControllingParam() override { return *this; }

protected:
    void onStored(bool bChanged, const ParamChangeContext* pContext) override
    {
        BaseT::onStored(bChanged, pContext);
        if (!bChanged)
            return;
        // A store without a context (setValueAndRecache) refreshes the dependants' controls and
        // reaches no group listener.
        static constexpr ParamChangeContext s_plain{ParamChangeContext::Origin::System,
                                                    false,
                                                    ParamChangeContext::Reason::SystemUpdate,
                                                    ParamChangeContext::Scope::Single,
                                                    false,
                                                    false,
                                                    ParamChangeContext::Gesture::Single,
                                                    false,
                                                    {}};
        notifyDependants(pContext != nullptr ? *pContext : s_plain);
    }
};
