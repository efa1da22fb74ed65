#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace Controls {

// What releasing the process-wide drawing material empties: every panel cache registers itself
// at construction, so the caches' GDI+ images are gone before GDI+ shuts down.
class PanelCacheBase
{
public:
    PanelCacheBase(const PanelCacheBase&) = delete;
    PanelCacheBase& operator=(const PanelCacheBase&) = delete;

    virtual void clear() = 0;
    // Empties every panel cache of the process.
    static void clearAll();

protected:
    PanelCacheBase();
    ~PanelCacheBase();

private:
    PanelCacheBase* _pNext = nullptr;
};

// One editor panel class's process-wide cache of drawing material that it renders once and
// reuses: entries by key, made on first use. The panels of one editor window share an entry
// through an instance number: a primary panel takes a new number from the cache's counter, a
// secondary one (the class's variant built as part of another panel) the number of the primary
// made last. A cache may have a dependent (the images its entries were rendered from), emptied
// whenever this cache becomes empty. Values stay in place while in the map, so callers may keep
// references to them until their entry goes. GUI thread only; not locked.
template <typename Value> class PanelCache final : public PanelCacheBase
{
public:
    explicit PanelCache(PanelCacheBase* dependent = nullptr) : _pDependent(dependent) {}

    std::int32_t newInstance() { return ++_lastInstance; }
    std::int32_t lastInstance() const { return _lastInstance; }

    Value& entry(std::int64_t key) { return _entries[key]; }
    Value* find(std::int64_t key)
    {
        const auto it = _entries.find(key);
        return it != _entries.end() ? &it->second : nullptr;
    }
    void erase(std::int64_t key)
    {
        _entries.erase(key);
        if (_entries.empty() && _pDependent != nullptr)
            _pDependent->clear();
    }
    void clear() override
    {
        // Taken out first, so a value's destructor never sees a half-emptied map.
        std::unordered_map<std::int64_t, Value> gone;
        gone.swap(_entries);
        gone.clear();
        if (_pDependent != nullptr)
            _pDependent->clear();
    }
    bool empty() const { return _entries.empty(); }
    std::size_t size() const { return _entries.size(); }

private:
    std::unordered_map<std::int64_t, Value> _entries{8};
    PanelCacheBase* _pDependent;
    std::int32_t _lastInstance = -1;
};

// A panel's hold on its entry of a cache: a primary panel takes a new instance number and erases
// its entry when it goes; a secondary panel shares the number of the primary made last and erases
// nothing.
template <typename Value> class PanelCacheSlot
{
public:
    enum class Role
    {
        primary,
        secondary,
    };
    PanelCacheSlot(PanelCache<Value>& cache, Role role)
        : _cache(cache), _instance(role == Role::primary ? cache.newInstance() : cache.lastInstance()),
          _bPrimary(role == Role::primary)
    {}
    ~PanelCacheSlot()
    {
        if (_bPrimary)
            _cache.erase(_instance);
    }
    PanelCacheSlot(const PanelCacheSlot&) = delete;
    PanelCacheSlot& operator=(const PanelCacheSlot&) = delete;

    std::int32_t instance() const { return _instance; }
    Value& entry() { return _cache.entry(_instance); }
    Value* find() { return _cache.find(_instance); }

private:
    PanelCache<Value>& _cache;
    std::int32_t _instance;
    bool _bPrimary;
};

}  // namespace Controls
