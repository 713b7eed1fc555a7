#pragma once
// The registry through which node classes enter the player graph: one maker per node identifier.
// The player graph manager asks it for each of its five nodes, so node types slot in without the graph
// knowing them (the FFmpeg nodes, or stand-ins in tests).
#include <functional>

#include "playercore/Core/Guid.h"

namespace ios_vexo_player {

class CMediaObject;
class IDependency;

class CNodeFactory {
public:
    using Maker = std::function<CMediaObject*(const _GUID& id, IDependency* owner)>;

    // Registers (or replaces) the maker of a node identifier.
    static void Register(const _GUID& id, Maker maker);
    static void Unregister(const _GUID& id);
    static void UnregisterAll();
    // A new node made by the registered maker, or null when none is registered.
    static CMediaObject* Create(const _GUID& id, IDependency* owner);
};

}  // namespace ios_vexo_player
