#pragma once
// One television-side player found on the local network. Its name is its identity; every property may be
// read and written from the main, receive and connection threads.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vexo {

class NScreenDevice {
public:
    // The search time of a device that never answered: long before any clock reading.
    static constexpr double kNeverSearched = -1.0e9;

    static std::shared_ptr<NScreenDevice> create() { return std::make_shared<NScreenDevice>(); }

    // A copy with everything but shouldConnect, which starts off.
    std::shared_ptr<NScreenDevice> clone() const;
    bool isEqualtoDevice(const NScreenDevice* other) const;

    std::string ipAddr() const;
    void setIpAddr(const std::string& ip);
    std::string name() const;
    void setName(const std::string& name);
    std::optional<std::string> version() const;
    void setVersion(std::optional<std::string> version);

    bool shouldConnect() const { return _shouldConnect; }
    void setShouldConnect(bool v) { _shouldConnect = v; }
    bool connected() const { return _connected; }
    void setConnected(bool v) { _connected = v; }
    bool isConfig() const { return _isConfig; }
    void setIsConfig(bool v) { _isConfig = v; }
    // Clock seconds of the last search answer.
    double searchTime() const { return _searchTime; }
    void setSearchTime(double t) { _searchTime = t; }

private:
    mutable std::mutex _mutex;
    std::string _ipAddr;
    std::string _name;
    std::optional<std::string> _version;
    std::atomic<bool> _shouldConnect{false};
    std::atomic<bool> _connected{false};
    std::atomic<bool> _isConfig{false};
    std::atomic<double> _searchTime{kNeverSearched};
};

using NScreenDevicePtr = std::shared_ptr<NScreenDevice>;

}  // namespace vexo
