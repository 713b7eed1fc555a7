#pragma once
// A television-side player on the loopback network: it hears the find-peer broadcast on its port (a socket
// on 0.0.0.0 with address reuse, so every fake on the port hears it) and answers from an address of its own
// (127.0.0.N); it answers heartbeats, version, WiFi-status and play-info requests, can fall silent or move
// to another address, and records every datagram it receives with the clock time of receipt.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeTelevision {
public:
    struct Datagram {
        double clock = 0;  // platform::Clock::now() at receipt
        std::uint32_t type = 0;
        std::vector<unsigned char> bytes;
    };

    FakeTelevision(std::string address, std::uint16_t port, std::string name);
    ~FakeTelevision();

    const std::string& address() const { return _address; }
    const std::string& name() const { return _name; }

    void setSilent(bool silent) { _silent = silent; }
    bool isSilent() const { return _silent; }
    // Answers from another loopback address from now on.
    void moveTo(const std::string& address);
    void setVersion(std::string version);
    void setWifiStatus(std::string status);
    // The text answered to play-info requests (0xF00F and 0xF01E); empty sends no answer.
    void setPlayInfo(std::string text);
    // The text answered to old music requests (0xF00E); empty sends no answer.
    void setMusicInfo(std::string text);
    // Sends a raw datagram to the phone's port from this fake's address.
    void sendToPhone(const std::vector<unsigned char>& bytes, std::uint16_t phonePort);

    // Heartbeats heard since the fake started (not reset by clearReceived), and the clock of the last.
    std::uint64_t heartbeatsHeard() const { return _heartbeats; }
    double lastHeartbeatClock() const { return _lastHeartbeatClock; }
    bool lastHeartbeatAnswered() const { return _lastHeartbeatAnswered; }
    std::vector<Datagram> received() const;
    std::vector<Datagram> receivedOfType(std::uint32_t type) const;
    void clearReceived();
    // Stops listening and answering; what it sent stays countable.
    void stop();
    // Answers to searches sent so far.
    std::uint64_t searchesAnswered() const { return _searchAnswers; }
    // Waits (real time, bounded) until the predicate over the received datagrams holds.
    bool waitFor(const std::function<bool(const std::vector<Datagram>&)>& pred, double seconds = 3.0);
    bool waitForHeartbeats(std::uint64_t count, double seconds);
    // Waits (real time, bounded) until every datagram already sent to this fake is recorded, so its clock of
    // receipt is the clock at which it was sent; and the same for every fake alive.
    bool waitUntilRead(double seconds);
    static bool waitUntilAllRead(double seconds);

    // Builds a message: the 12-byte header and, when `text` is given, one string.
    static std::vector<unsigned char> message(std::uint32_t sequence, std::uint32_t type,
                                              const std::string* text);

private:
    void run();
    int bindSocket(const std::string& address);
    void answer(const Datagram& d, const struct sockaddr_in& to);

    std::string _address;
    const std::uint16_t _port;
    const std::string _name;
    int _broadcastFd = -1;
    int _unicastFd = -1;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _silent{false};
    std::atomic<std::uint64_t> _heartbeats{0};
    std::atomic<std::uint64_t> _searchAnswers{0};
    std::atomic<double> _lastHeartbeatClock{0};
    std::atomic<bool> _lastHeartbeatAnswered{false};
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Datagram> _received;
    std::string _version = "0.4.9.1";
    std::string _wifiStatus = "ssid";
    std::string _playInfo;
    std::string _musicInfo;
    std::thread _thread;
};

// A free UDP port on the loopback network.
std::uint16_t freeUdpPort();
