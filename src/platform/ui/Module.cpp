/*
 * Finds and caches the handle of the module containing this code, for resource lookups.
 */
#include "platform/ui/Module.h"

#include <atomic>

namespace ui {

namespace {

std::atomic<HINSTANCE> s_instance{nullptr};

HINSTANCE findOwnModule()
{
    HMODULE module = nullptr;
    // The reference count is left unchanged, so there is no handle to free.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&findOwnModule), &module))
        return nullptr;
    return module;
}

}  // namespace

HINSTANCE moduleInstance()
{
    HINSTANCE instance = s_instance.load(std::memory_order_acquire);
    // Threads racing here store the same handle; a failed lookup stores null and is retried next
    // time.
    if (instance == nullptr) {
        instance = findOwnModule();
        s_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

const char* appName()
{
    return "Solvane FM";
}

HCURSOR loadModuleCursor(int id)
{
    return LoadCursorW(moduleInstance(), MAKEINTRESOURCEW(id));
}

}  // namespace ui
