#include "vexo/netmodule/VexoNet.h"

#include "platform/foundation/Singletons.h"

namespace vexo {

std::shared_ptr<VexoNet> VexoNet::sharedVexoNet() { return platform::Singletons::get<VexoNet>(); }

const char* VexoNet::version() {
    std::lock_guard<std::mutex> guard(_mutex);
    return _version;
}

}  // namespace vexo
