#pragma once
// Asynchronous IPv4 UDP socket on the run loop: datagrams are received on the loop of the thread that
// called beginReceiving() and handed to the receive callback there. Sends are immediate (non-blocking).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Data.h"

namespace platform {

class RunLoop;

class UDPSocket : public std::enable_shared_from_this<UDPSocket> {
public:
    using ReceiveHandler =
        std::function<void(const Data& datagram, const std::string& host, std::uint16_t port)>;

    static std::shared_ptr<UDPSocket> create();
    ~UDPSocket();

    // Binds to `port` (0 picks one) on `interface` ("" or "0.0.0.0" for every address). Address reuse is on,
    // so several sockets may share a broadcast or multicast port.
    bool bindToPort(std::uint16_t port, const std::string& interface = "", std::string* error = nullptr);
    // Fixes the peer: send() goes there and only its datagrams are received.
    bool connectToHost(const std::string& host, std::uint16_t port, std::string* error = nullptr);
    bool enableBroadcast(bool enabled, std::string* error = nullptr);
    // Joins `group` on the interface with address `interface` ("" lets the system choose).
    bool joinMulticastGroup(const std::string& group, const std::string& interface = "",
                            std::string* error = nullptr);
    bool leaveMulticastGroup(const std::string& group, const std::string& interface = "",
                             std::string* error = nullptr);
    bool setMulticastTTL(int ttl, std::string* error = nullptr);
    bool setMulticastLoop(bool enabled, std::string* error = nullptr);
    // The interface (by its address) that multicast datagrams leave from.
    bool setMulticastInterface(const std::string& interface, std::string* error = nullptr);

    bool sendTo(const Data& data, const std::string& host, std::uint16_t port, std::string* error = nullptr);
    bool send(const Data& data, std::string* error = nullptr);  // to the connected peer

    void setReceiveHandler(ReceiveHandler handler) { _receive = std::move(handler); }
    // Starts delivering datagrams on the calling thread's run loop.
    bool beginReceiving(std::string* error = nullptr);
    void pauseReceiving();
    void close();

    bool isClosed() const { return _fd < 0; }
    std::uint16_t localPort() const;
    std::string localHost() const;
    int fileDescriptor() const { return _fd; }

private:
    UDPSocket() = default;
    bool ensureSocket(std::string* error);
    void readAvailable();

    int _fd = -1;
    RunLoop* _loop = nullptr;
    std::uint64_t _source = 0;
    ReceiveHandler _receive;
};

}  // namespace platform
