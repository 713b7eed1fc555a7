/*
 * Maps node identifiers to maker functions in one mutex-guarded registry shared by the process.
 */
#include "playercore/Core/NodeFactory.h"

#include <map>
#include <mutex>

namespace ios_vexo_player {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<_GUID, CNodeFactory::Maker, GuidLess> makers;
};

Registry& registry() {
    // Built on first use, so a Register call made during static initialization finds it ready.
    static Registry instance;
    return instance;
}

}  // namespace

void CNodeFactory::Register(const _GUID& id, Maker maker) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().makers[id] = std::move(maker);
}

void CNodeFactory::Unregister(const _GUID& id) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().makers.erase(id);
}

void CNodeFactory::UnregisterAll() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().makers.clear();
}

CMediaObject* CNodeFactory::Create(const _GUID& id, IDependency* owner) {
    Maker maker;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().makers.find(id);
        if (it == registry().makers.end()) return nullptr;
        maker = it->second;
    }
    // Run from a copy after the lock is released, so a maker may itself use the factory. An empty
    // std::function yields null instead of throwing.
    return maker ? maker(id, owner) : nullptr;
}

}  // namespace ios_vexo_player
