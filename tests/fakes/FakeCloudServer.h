#pragma once
// A loopback cloud storage server over the engine's cloud TCP endpoint: it unscrambles each request from
// offset 10 with the key of the request's session field, answers from an in-memory tree (ids it assigns,
// a storage version, space figures, listings paged at a settable size) and scrambles the reply from
// offset 2 with the same key. Per command a test can make it fail in the ways a client must survive, hold
// replies until released, or answer with blocks of its own. It records every request, raw and decoded,
// with the connection it came on.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/FakeEngineServers.h"

namespace fakes {

class FakeCloudServer {
public:
    struct Node {
        std::int32_t id = 0;
        std::int32_t parent = 0;
        bool directory = false;
        std::string name;
        std::string hash;
        std::uint64_t size = 0;
        std::int32_t duration = 0, rate = 0, playtime = 0;
        std::uint16_t container = 0, height = 0, width = 0;
    };
    struct Request {
        std::size_t connection = 0;
        std::string sessionField;  // the 8 bytes as sent
        std::uint16_t bodyLength = 0;
        std::uint16_t command = 0;
        std::uint32_t sequence = 0;
        std::vector<std::pair<std::uint16_t, Bytes>> blocks;
        Bytes raw;    // as received
        Bytes plain;  // unscrambled
        std::vector<Bytes> values(std::uint16_t id) const;
    };
    enum class Fault {
        WrongCommand,
        WrongSequence,
        MalformedBlock,
        NoResult,
        ShortBody,
        Result,
        Silence,
        Close
    };
    // Blocks of a reply body a test writes itself; nullopt: the server answers as usual.
    using Override = std::function<std::optional<Bytes>(const Request&)>;

    explicit FakeCloudServer(std::uint32_t key);
    // Serves on an endpoint that already exists (the engine servers' cloud endpoint).
    FakeCloudServer(FakeTcpEndpoint& endpoint, std::uint32_t key);
    ~FakeCloudServer();
    FakeCloudServer(const FakeCloudServer&) = delete;
    FakeCloudServer& operator=(const FakeCloudServer&) = delete;

    std::uint16_t port() const { return _endpoint->port(); }
    FakeTcpEndpoint& endpoint() { return *_endpoint; }
    // The key of requests whose session field begins with this text (zero-padded to 8 bytes).
    void setKeyForSession(const std::string& session, std::uint32_t key);

    std::int32_t addDirectory(std::int32_t parent, const std::string& name);
    std::int32_t addFile(const Node& file);  // the id is assigned
    std::vector<Node> tree() const;          // directories first, each group by id
    void setVersion(std::uint32_t version);
    void setSpace(std::uint32_t total, std::uint32_t used);
    void setPageSize(std::size_t size);

    // The next `times` requests of the command (after `skip` served as usual) fail so; `result` is the
    // SDT_result value of Fault::Result.
    void setFault(std::uint16_t command, Fault fault, int times = 1, int skip = 0, std::uint32_t result = 0);
    void clearFaults();
    void setOverride(std::uint16_t command, Override body);
    // Replies wait until release() (at most 10 s each).
    void hold();
    void release();
    // Waits until a request is being held.
    bool waitForHeld(double timeoutSeconds) const;

    std::vector<Request> requests() const;
    std::vector<Request> requestsOf(std::uint16_t command) const;
    bool waitForRequests(std::size_t count, double timeoutSeconds) const;

    // Reply framing, shared with tests that check bytes.
    static Bytes encodeReply(std::uint16_t command, std::uint32_t sequence, const Bytes& body,
                             std::uint32_t key);
    static Request decodeRequest(const Bytes& raw, std::uint32_t key);
    static Bytes block(std::uint16_t id, const Bytes& value);
    static Bytes block16(std::uint16_t id, std::uint16_t value);
    static Bytes block32(std::uint16_t id, std::uint32_t value);
    static Bytes block64(std::uint16_t id, std::uint64_t value);
    static Bytes text(const std::string& text) { return Bytes(text.begin(), text.end()); }

private:
    struct FaultPlan {
        Fault fault;
        int times;
        int skip;
        std::uint32_t result;
    };
    void install();
    FakeTcpEndpoint::Reply serve(std::size_t connection, const Bytes& message);
    Bytes answer(const Request& request);
    Bytes listing(const Request& request, bool directories);
    std::uint32_t keyOf(const Bytes& raw) const;

    std::unique_ptr<FakeTcpEndpoint> _own;
    FakeTcpEndpoint* _endpoint = nullptr;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::uint32_t _defaultKey;
    std::map<std::string, std::uint32_t> _keys;
    std::map<std::int32_t, Node> _nodes;
    std::int32_t _nextId = 100;
    std::uint32_t _version = 1;
    std::uint32_t _total = 0, _used = 0;
    std::size_t _pageSize = 200;
    std::map<std::uint16_t, FaultPlan> _faults;
    std::map<std::uint16_t, Override> _overrides;
    bool _holding = false;
    int _held = 0;
    bool _stopping = false;
    std::vector<Request> _requests;
};

}  // namespace fakes
