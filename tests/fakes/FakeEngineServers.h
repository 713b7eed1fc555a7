#pragma once
// Scripted loopback fakes of the engine's servers: UDP endpoints (tracker, acceleration tracker and
// directory, cache directory, statistics, download log), TCP endpoints (tracker relay, member login,
// cloud) and the update server's HTTP. Each endpoint listens on a free loopback port, records what it
// gets and answers what its handler returns: a reply, silence, a reply from another port, or the bytes a
// test chooses (a redirect is just such a reply). Handlers run on the endpoint's own thread.
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

using Bytes = std::vector<std::uint8_t>;

struct Datagram {
    Bytes bytes;
    std::uint32_t address = 0;  // sender, network order
    std::uint16_t port = 0;     // sender, host order
};

class FakeUdpEndpoint {
public:
    struct Reply {
        Bytes bytes;
        bool fromOtherPort = false;  // sent from a second socket of the same address
    };
    using Handler = std::function<std::vector<Reply>(const Datagram&)>;

    // Listens on address (network order; default 127.0.0.1) and port (host order; 0: a free one).
    explicit FakeUdpEndpoint(std::uint32_t address = 0, std::uint16_t port = 0);
    ~FakeUdpEndpoint();
    FakeUdpEndpoint(const FakeUdpEndpoint&) = delete;
    FakeUdpEndpoint& operator=(const FakeUdpEndpoint&) = delete;

    std::uint16_t port() const { return _port; }
    std::uint32_t address() const { return _address; }
    void setHandler(Handler handler);  // default: silent
    std::vector<Datagram> received() const;
    std::size_t count() const;
    bool waitForCount(std::size_t count, double timeoutSeconds) const;
    void clear();
    // Sends bytes to (address, port host order), from the endpoint's port or from the other socket.
    void sendTo(std::uint32_t address, std::uint16_t port, const Bytes& bytes, bool fromOtherPort = false);

private:
    void loop();

    int _fd = -1;
    int _otherFd = -1;
    int _wake[2] = {-1, -1};
    std::uint32_t _address = 0;
    std::uint16_t _port = 0;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    Handler _handler;
    std::vector<Datagram> _received;
    std::thread _thread;
};

// A TCP endpoint whose byte stream is cut into messages by a framer; each message goes to the handler,
// whose reply is written back in the pieces it gives (a pause between pieces), or the connection closes.
class FakeTcpEndpoint {
public:
    // The length of the first complete message in the buffered bytes; 0 while incomplete.
    using Framer = std::function<std::size_t(const Bytes& buffered)>;
    struct Reply {
        std::vector<Bytes> pieces;
        bool close = false;  // close the connection after the pieces
    };
    using Handler = std::function<Reply(const Bytes& message)>;

    explicit FakeTcpEndpoint(Framer framer);
    ~FakeTcpEndpoint();
    FakeTcpEndpoint(const FakeTcpEndpoint&) = delete;
    FakeTcpEndpoint& operator=(const FakeTcpEndpoint&) = delete;

    std::uint16_t port() const { return _port; }
    void setHandler(Handler handler);  // default: no reply
    // A handler told which connection (numbered in accept order from 0) the message came on; it takes
    // the place of the plain handler.
    using ConnectionHandler = std::function<Reply(std::size_t connection, const Bytes& message)>;
    void setConnectionHandler(ConnectionHandler handler);
    std::vector<Bytes> messages() const;
    std::size_t count() const;
    bool waitForCount(std::size_t count, double timeoutSeconds) const;
    std::size_t connectionCount() const;
    // Connections that ended (closed by the peer or by the endpoint), and a wait for their number.
    std::size_t closedCount() const;
    bool waitForClosed(std::size_t count, double timeoutSeconds) const;
    // Writes bytes to every open connection.
    void sendToAll(const Bytes& bytes);
    // Closes every open connection.
    void closeAll();

    // Framers of the engine's protocols.
    static std::size_t TrackerFramer(const Bytes& buffered);        // 2-byte total length
    static std::size_t MemberRequestFramer(const Bytes& buffered);  // 16-byte header + 2-byte body length

private:
    struct Connection;
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);

    Framer _framer;
    int _listenFd = -1;
    int _wake[2] = {-1, -1};
    std::uint16_t _port = 0;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    bool _stopping = false;
    Handler _handler;
    ConnectionHandler _connectionHandler;
    std::vector<Bytes> _messages;
    std::size_t _accepted = 0;
    std::size_t _closed = 0;
    std::vector<std::shared_ptr<Connection>> _connections;
    std::vector<std::thread> _threads;
    std::thread _acceptThread;
};

// All of the engine's servers at once.
struct FakeEngineServers {
    FakeUdpEndpoint tracker;
    FakeTcpEndpoint relay{FakeTcpEndpoint::TrackerFramer};
    FakeHTTPServer update;  // serves "/agent.cfg"
    FakeUdpEndpoint accTracker;
    FakeUdpEndpoint accDirectory;
    FakeUdpEndpoint cacheDirectory;
    FakeUdpEndpoint statistics;
    FakeUdpEndpoint downloadLog;
    FakeTcpEndpoint memberLogin{FakeTcpEndpoint::MemberRequestFramer};
    FakeTcpEndpoint cloud{FakeTcpEndpoint::MemberRequestFramer};
};

}  // namespace fakes
