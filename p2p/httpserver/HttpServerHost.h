#pragma once

#include <cstdint>
#include <string>

class IHttpAgentSource;
class IHttpTaskSource;

// How long a connection may wait before the server closes it, on the engine tick. A client of another host
// (which may only fetch the television's files) gets the tighter pair.
struct HttpServerTimeouts {
    // From the accept, or from the first byte after the previous response, to the blank line of a request.
    uint32_t headDeadlineMs = 30000;
    // A keep-alive connection with no request after its previous response.
    uint32_t idleTimeoutMs = 60000;
    uint32_t foreignHeadDeadlineMs = 10000;
    uint32_t foreignIdleTimeoutMs = 15000;
};

// What one poll-thread server asks of the manager that owns it: where data comes from, which clients are
// local, the settings, and the shared work (placing accepted sockets, counting sent bytes).
class IHttpServerHost {
public:
    virtual ~IHttpServerHost() = default;

    virtual IHttpTaskSource* TaskSource() const = 0;
    virtual IHttpAgentSource* HttpAgent() const = 0;
    // Whether the task source wakes the servers when data arrives.
    virtual bool DataNotified() const = 0;
    virtual bool IsLocalClient(uint32_t address) const = 0;
    virtual HttpServerTimeouts Timeouts() const = 0;
    virtual bool IsNplusFile(const std::string& path) = 0;

    // Places an accepted socket into a server with a free slot: 1 when placed, 0 when refused.
    virtual int AddSock(int sock, uint32_t peerAddress) = 0;
    // Re-creates the listening socket when it reports an error: 1 when re-created, else 0.
    virtual int Restart() = 0;
    // Stops and drops every server but the first whose table is empty.
    virtual void RetireEmptyServers() = 0;
    // A sample of bytes sent to a client.
    virtual void AddSendSample(uint32_t bytes) = 0;
};
