/*
 * Carries an operator's index from one envelope to another by OLE drag and drop. The start puts
 * the index into a global block under the private format and runs the drag loop, the source picks
 * a cursor for the effect the target answers, and the target reads the block back on a drop and
 * hands the index to its receiver.
 */
#include "editor/envelope/EnvelopeDragDrop.h"

#include "platform/ui/Module.h"

#include <cstdint>
#include <vector>

namespace Editor {

HRESULT EnvelopeDragSource::giveFeedback(DWORD effect)
{
    _shownCursor = envelopeDragCursor(effect);
    if (const HCURSOR cursor = ui::loadModuleCursor(_shownCursor))
        SetCursor(cursor);
    return S_OK;
}

DWORD startEnvelopeDrag(HWND hWnd, int operatorIndex)
{
    EnvelopeDragSource source;
    return startEnvelopeDrag(hWnd, operatorIndex, source);
}

DWORD startEnvelopeDrag(HWND hWnd, int operatorIndex, EnvelopeDragSource& source)
{
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, s_envelopeDragBytes);
    if (block == nullptr)
        return DROPEFFECT_NONE;
    const std::int32_t index = operatorIndex;
    *static_cast<std::int32_t*>(block) = index;  // a fixed block's handle is its address
    ui::DataSource data;
    data.cacheGlobal(ui::s_privateFormat, block);
    // All three effects are offered because the effect tells the kinds of target apart; the target
    // picks its own.
    return data.doDragDrop(hWnd, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, source);
}

DWORD EnvelopeDropTarget::onDragEnter(ui::DataObjectView&, DWORD, POINT)
{
    return envelopeDropEffect(_kind);
}

DWORD EnvelopeDropTarget::onDragOver(ui::DataObjectView&, DWORD, POINT)
{
    return envelopeDropEffect(_kind);
}

bool EnvelopeDropTarget::onDrop(ui::DataObjectView& data, DWORD effect, POINT)
{
    // Effects are bit flags, so sharing one bit with the target's own effect is enough.
    if ((effect & envelopeDropEffect(_kind)) == 0 || _pReceiver == nullptr)
        return false;
    const std::vector<std::uint8_t> block = data.getBytes(ui::s_privateFormat);
    const int index = droppedOperatorIndex(block);
    if (index < 0)
        return false;
    _pReceiver->copyFromOperator(index);
    return true;
}

}  // namespace Editor
