/*
 * Guards the three text properties with one mutex, while the flags and the search time are atomics
 * that need no lock.
 */
#include "vexo/multiscreen/NScreenDevice.h"

namespace vexo {

std::shared_ptr<NScreenDevice> NScreenDevice::clone() const {
    auto copy = create();
    {
        // Locks the source only, since no other thread can see the copy yet.
        std::lock_guard lock(_mutex);
        copy->_ipAddr = _ipAddr;
        copy->_name = _name;
        copy->_version = _version;
    }
    // Read one by one outside the lock, so a concurrent writer can leave the copy with a mix of
    // old and new values.
    copy->_connected = _connected.load();
    copy->_isConfig = _isConfig.load();
    copy->_searchTime = _searchTime.load();
    return copy;
}

bool NScreenDevice::isEqualtoDevice(const NScreenDevice* other) const {
    return other && name() == other->name();
}

std::string NScreenDevice::ipAddr() const {
    std::lock_guard lock(_mutex);
    return _ipAddr;
}
void NScreenDevice::setIpAddr(const std::string& ip) {
    std::lock_guard lock(_mutex);
    _ipAddr = ip;
}
std::string NScreenDevice::name() const {
    std::lock_guard lock(_mutex);
    return _name;
}
void NScreenDevice::setName(const std::string& name) {
    std::lock_guard lock(_mutex);
    _name = name;
}
std::optional<std::string> NScreenDevice::version() const {
    std::lock_guard lock(_mutex);
    return _version;
}
void NScreenDevice::setVersion(std::optional<std::string> version) {
    std::lock_guard lock(_mutex);
    _version = std::move(version);
}

}  // namespace vexo
