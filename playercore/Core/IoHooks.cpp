/*
 * Keeps a mutex-guarded table of callback and value pairs, indexed by hook type.
 */
#include "playercore/Core/IoHooks.h"

#include <mutex>

namespace ios_vexo_player {
namespace {

constexpr int kHookTypes = 5;

struct HookSlot {
    IoHookCallback callback = nullptr;
    void* value = nullptr;
};

std::mutex g_hooksLock;
HookSlot g_hooks[kHookTypes];

}  // namespace

void av_set_io_hook(int type, IoHookCallback callback, void* value) {
    if (type < 0 || type >= kHookTypes) return;
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_hooks[type] = HookSlot{callback, value};
}

int CallIoHook(int type, int64_t argument, bool* called) {
    if (called) *called = false;
    if (type < 0 || type >= kHookTypes) return 0;
    // The pair is copied under the lock and called after it is released, so a callback may itself
    // set or query hooks without deadlocking. A call already past the copy still uses the old
    // value after a replacement.
    HookSlot slot;
    {
        std::lock_guard<std::mutex> lock(g_hooksLock);
        slot = g_hooks[type];
    }
    if (!slot.callback) return 0;
    if (called) *called = true;
    return slot.callback(argument, slot.value);
}

bool IsIoHookOn(int type) {
    if (type < 0 || type >= kHookTypes) return false;
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return g_hooks[type].callback != nullptr;
}

}  // namespace ios_vexo_player
