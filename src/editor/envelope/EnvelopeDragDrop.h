#pragma once

#include "editor/logic/envelope/EnvelopeDrop.h"
#include "platform/ui/DragDrop.h"

#include <windows.h>

namespace Editor {

// What an envelope drop target copies into: the graph copies the envelope, the panel the envelope
// with its keyboard scaling, an operator window the whole operator.
class EnvelopeDropReceiver
{
public:
    virtual void copyFromOperator(int operatorIndex) = 0;

protected:
    ~EnvelopeDropReceiver() = default;
};

// The drag's source: the cursor says what a drop on the target below would copy (203 envelope,
// 205 envelope and scaling, 204 operator, 206 nothing), taken from the module's resources, so the
// system's drag cursors never show.
class EnvelopeDragSource : public ui::DropSource
{
public:
    HRESULT giveFeedback(DWORD effect) override;
    // The cursor resource shown last; 0 before the first feedback.
    int shownCursor() const { return _shownCursor; }

private:
    int _shownCursor = 0;
};

// Drags operator operatorIndex's envelope from the window (which holds the pressed button); the
// drop target decides what is copied. Runs OLE's modal loop until the drop or the cancel and
// answers the effect, which callers may ignore. Without memory for the block no drag starts.
DWORD startEnvelopeDrag(HWND hWnd, int operatorIndex);
DWORD startEnvelopeDrag(HWND hWnd, int operatorIndex, EnvelopeDragSource& source);

// A window's envelope drop target: it answers its kind's effect to any drag and, on a drop with
// that effect, hands the receiver the dragged operator index. A drop whose data is not the drag's
// own block (foreign data, a block of another size, an index outside the part) is refused and
// changes nothing. Registered by the operators' graphs, panels and windows (never by the
// modulation envelope's); GUI thread only.
class EnvelopeDropTarget : public ui::DropTarget
{
public:
    EnvelopeDropTarget(EnvelopeDropKind kind, EnvelopeDropReceiver* pReceiver)
        : _kind(kind), _pReceiver(pReceiver)
    {}

    DWORD onDragEnter(ui::DataObjectView& data, DWORD keyState, POINT point) override;
    DWORD onDragOver(ui::DataObjectView& data, DWORD keyState, POINT point) override;
    bool onDrop(ui::DataObjectView& data, DWORD effect, POINT point) override;

private:
    const EnvelopeDropKind _kind;
    EnvelopeDropReceiver* const _pReceiver;
};

}  // namespace Editor
