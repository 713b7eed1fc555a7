#include "platform/foundation/Singletons.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {
struct Registry {
    // Recursive: making one singleton may ask for another.
    std::recursive_mutex mutex;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> instances;  // in creation order
    std::vector<std::function<void()>> hooks;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: singletons may be used during exit
    return *r;
}
}  // namespace

std::shared_ptr<void> Singletons::instance(std::type_index type,
                                           const std::function<std::shared_ptr<void>()>& make) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [t, object] : r.instances)
        if (t == type) return object;
    std::shared_ptr<void> made = make();
    // `make` may itself have registered the same type through set(); keep the first.
    for (auto& [t, object] : r.instances)
        if (t == type) return object;
    r.instances.emplace_back(type, made);
    return made;
}

void Singletons::replace(std::type_index type, std::shared_ptr<void> object) {
    Registry& r = registry();
    std::shared_ptr<void> old;
    {
        std::lock_guard lock(r.mutex);
        for (auto& [t, existing] : r.instances) {
            if (t == type) {
                old = std::exchange(existing, std::move(object));
                return;
            }
        }
        r.instances.emplace_back(type, std::move(object));
    }
}

void Singletons::addResetHook(std::function<void()> reset) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.hooks.push_back(std::move(reset));
}

void Singletons::resetAll() {
    Registry& r = registry();
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> dropped;
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(r.mutex);
        dropped.swap(r.instances);
        hooks = r.hooks;
    }
    // Destructors run outside the lock, newest first, and may use other singletons.
    while (!dropped.empty()) dropped.pop_back();
    for (auto& hook : hooks) hook();
}

}  // namespace platform
