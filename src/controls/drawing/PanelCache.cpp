#include "controls/drawing/PanelCache.h"

namespace Controls {

namespace {

// The registered caches, newest first. Caches are globals: they register while the module loads
// and leave while it unloads, on one thread.
PanelCacheBase*& registeredHead()
{
    static PanelCacheBase* s_pHead = nullptr;
    return s_pHead;
}

}  // namespace

PanelCacheBase::PanelCacheBase() : _pNext(registeredHead())
{
    registeredHead() = this;
}

PanelCacheBase::~PanelCacheBase()
{
    for (PanelCacheBase** link = &registeredHead(); *link != nullptr; link = &(*link)->_pNext)
        if (*link == this) {
            *link = _pNext;
            break;
        }
}

void PanelCacheBase::clearAll()
{
    for (PanelCacheBase* cache = registeredHead(); cache != nullptr; cache = cache->_pNext)
        cache->clear();
}

}  // namespace Controls
