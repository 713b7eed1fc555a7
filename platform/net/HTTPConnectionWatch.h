#pragma once
// Admission and watch of the HTTP server's connections, between accept and a complete request head.
//
// It counts the connections each client address holds and turns away one that would take more than its
// share; it keeps the last slots for addresses that hold none, so a crowd of addresses cannot hold the
// server alone. While a request head is awaited, it sees the peer hang up and closes such a connection at
// once, and it closes a head that is not complete by its deadline however slowly bytes keep arriving.
// Closing means shutting the socket down: the serving thread then reads the end of stream and lets the
// connection go, and the descriptor stays the pool's to close.
//
// Threads: admit() and process() run on the accepting thread; the others on the serving threads.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace platform {

class HTTPConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        unsigned connections = 256;
        unsigned perAddress = 32;
        unsigned reservedForNewAddresses = 32;  // slots only an address holding no connection may take
        std::chrono::milliseconds headTimeout{30000};
        std::chrono::milliseconds hangUpGrace{200};  // a head that arrived with the hang-up is still served
    };

    enum class Admission { Admitted, AddressAtLimit, ServerBusy };

    explicit HTTPConnectionWatch(const Limits& limits);
    ~HTTPConnectionWatch();
    HTTPConnectionWatch(const HTTPConnectionWatch&) = delete;
    HTTPConnectionWatch& operator=(const HTTPConnectionWatch&) = delete;

    bool isValid() const { return _epoll >= 0; }
    // Readable when a watched peer hung up: the accepting thread polls it beside the listener.
    int descriptor() const { return _epoll; }
    // Every slot is taken: accepting waits until one frees.
    bool isFull() const;
    std::size_t count() const;

    // Counts and watches `fd` from `address` (the client's address text) when its address and the server
    // have room; a connection turned away is left to the caller.
    Admission admit(int fd, const std::string& address, Clock::time_point now);
    // The connection is closing; called before its descriptor is closed.
    void forget(int fd);
    // The request head is complete: neither its deadline nor a hang-up concerns it any more.
    void headArrived(int fd);
    // The reply is sent and the connection waits for the next head, with a deadline of its own.
    void requestDone(int fd, Clock::time_point now);

    // Reads the hang-ups and closes the connections whose time is up; gives the milliseconds until the
    // next deadline (-1 when none is pending).
    int process(Clock::time_point now);

private:
    struct Watched {
        std::string address;
        sockaddr_storage peer{};
        socklen_t peerLength = 0;
        bool headPending = true;
        bool shutDown = false;
        Clock::time_point deadline;
    };
    bool isSame(int fd, const Watched& watched) const;
    void release(std::map<int, Watched>::iterator it);
    void arm(int fd);

    const Limits _limits;
    int _epoll = -1;
    mutable std::mutex _mutex;
    std::map<int, Watched> _watched;
    std::map<std::string, unsigned> _perAddress;
};

}  // namespace platform
