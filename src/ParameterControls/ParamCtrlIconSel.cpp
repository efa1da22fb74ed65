/*
 * Makes the parameter's integer the selection; an unbound control stays unchanged.
 */
#include "ParameterControls/ParamCtrlIconSel.h"

void ParamCtrlIconSel::update(UpdateContext uc)
{
    if (_pParam != nullptr)
        setSelection(_pParam->getInt(), uc.bInval ? 0 : 2);
}
