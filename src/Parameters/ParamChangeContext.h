#pragma once

#include "Parameters/UpdateContext.h"

#include <cstdint>

// The record that travels with every change of a parameter: who made it, why, how wide it reaches,
// whether locks hold, and what the bound control is told. Ten one-byte fields, passed by pointer.
struct ParamChangeContext {
    enum class Origin : std::uint8_t {
        System = 0,  // the system itself (tempo from the host's time information)
        Editor = 1,
        Host = 2,
    };
    enum class Reason : std::uint8_t {
        UserEdit = 0,
        OperatorFrequencyEntry = 1,
        PartListRowAction = 2,
        Load = 3,  // load from stored text; the loaded value also becomes the default
        Revert = 4,
        PartRandomise = 5,
        EnvelopeGraphEdit = 6,
        SystemUpdate = 7,  // tempo from the host, a part applied from a part stream
        HostAutomation = 8,
    };
    enum class Scope : std::uint8_t {
        Single = 0,
        WholeBlock = 1,        // the parameter hands the operation to its whole block
        InGroupOperation = 2,
        EnvelopePoints = 3,
        EachOfMultiGroup = 4,  // one parameter in each member of a multi-group
        Bulk = 5,              // bulk load or bulk operation over a part or patch
    };
    enum class Gesture : std::uint8_t { Single = 0, Begin = 1, Continue = 2, End = 3 };

    Origin origin = Origin::System;
    bool bAsync = false;  // the control update must be posted to the GUI thread
    Reason reason = Reason::UserEdit;
    Scope scope = Scope::Single;
    bool bIgnoreLock = false;
    bool bNotify = true;  // controlled parameters pass controlling changes on to group listeners
    Gesture gesture = Gesture::Single;
    bool bForceUI = false;  // refresh the bound control even if the value did not change
    UpdateContext updateContext{};

    bool isBulkLoad() const { return reason == Reason::Load && scope == Scope::Bulk; }

    // The editor's own plain edit: its control already shows the value.
    bool isEditorsOwnEdit() const
    {
        return origin == Origin::Editor && reason == Reason::UserEdit && scope == Scope::Single && !bAsync;
    }

    // The contexts the system builds.
    static constexpr ParamChangeContext editorEdit(Gesture g)
    {
        return {Origin::Editor, false, Reason::UserEdit, Scope::Single, true, true, g, false, {}};
    }
    static constexpr ParamChangeContext host(bool bAsyncUpdate)
    {
        return {Origin::Host, bAsyncUpdate, Reason::HostAutomation, Scope::Single, false, true, Gesture::Single, false, {}};
    }
    static constexpr ParamChangeContext hostTempo()
    {
        return {Origin::System, true, Reason::SystemUpdate, Scope::Single, false, true, Gesture::Single, false, {}};
    }
    static constexpr ParamChangeContext load(Origin o, bool bAsyncUpdate, bool bIgnoreLocks)
    {
        return {o, bAsyncUpdate, Reason::Load, Scope::Bulk, bIgnoreLocks, true, Gesture::Single, false, {}};
    }
    static constexpr ParamChangeContext partStream(Origin o, bool bAsyncUpdate)
    {
        return {o, bAsyncUpdate, Reason::SystemUpdate, Scope::Bulk, false, true, Gesture::Single, false, {}};
    }
    // The editor's "Rand" and "Reset" of a part; bEditorRefreshes sends {2, 0} because the editor
    // refreshes itself afterwards.
    static constexpr ParamChangeContext partRandomise(bool bIgnoreLocks, bool bEditorRefreshes)
    {
        return {Origin::Editor, false, Reason::PartRandomise, Scope::Bulk, bIgnoreLocks, true, Gesture::Single, false,
                bEditorRefreshes ? UpdateContext{UpdateContext::Type::BulkNoRepaint, false} : UpdateContext{}};
    }
    static constexpr ParamChangeContext revertPart(bool bIgnoreLocks, bool bEditorRefreshes)
    {
        return {Origin::Editor, false, Reason::Revert, Scope::Bulk, bIgnoreLocks, true, Gesture::Single, false,
                bEditorRefreshes ? UpdateContext{UpdateContext::Type::BulkNoRepaint, false} : UpdateContext{}};
    }
    // What the editor's own controls do beyond a plain edit (gestures on several parameters,
    // resets, randomise, copies): the bound control repaints for the value.
    static constexpr ParamChangeContext editorAction(Reason r, Scope s, bool bIgnoreLocks, Gesture g = Gesture::Single)
    {
        return {Origin::Editor, false, r, s, bIgnoreLocks, true, g, false, {UpdateContext::Type::ValueChange, true}};
    }
    // A parameter handing an operation to its whole block.
    static constexpr ParamChangeContext blockHandOff(const ParamChangeContext& from, bool bIgnoreLocks)
    {
        return {from.origin, from.origin > Origin::Editor, from.reason, Scope::InGroupOperation, bIgnoreLocks, true,
                Gesture::Single, false, {}};
    }
};

static_assert(sizeof(ParamChangeContext) == 10);
