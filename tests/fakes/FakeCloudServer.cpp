/*
 * Answers a block-based storage protocol from an in-memory tree, with scripted failures on top.
 * The endpoint passes each message to serve, which picks a key, decodes and records the request,
 * waits while replies are held, applies a fault or override, and otherwise lets answer build the
 * body that encodeReply frames. All of this state is shared with the test's thread under _mutex,
 * and _changed signals new requests, held replies and release. The helpers keyOf, listing and
 * answer take no lock themselves and rely on serve holding it.
 */
#include "tests/fakes/FakeCloudServer.h"

#include <chrono>
#include <cstring>

#include "p2p/net/Scramble.h"
#include "p2p/net/servers/ServerWire.h"

namespace fakes {

namespace {
// Block ids, used in both directions: kNodeId names the nodes to erase in a request and reports
// the new node in a reply. In the replies built here kResult 0 is success, and 1 answers a command
// that answer does not handle.
enum : std::uint16_t {
    kNodeId = 14,
    kParentId = 15,
    kDirName = 17,
    kFileName = 18,
    kHash = 19,
    kFileSize = 20,
    kDuration = 21,
    kRate = 22,
    kPlaytime = 23,
    kVersion = 25,
    kContainer = 31,
    kHeight = 37,
    kWidth = 38,
    kUsed = 41,
    kTotal = 42,
    kStartPos = 81,
    kNextPos = 82,
    kResult = 999,
};

// Cuts or zero-pads to the 8 bytes a request carries, so that the map key equals what keyOf reads:
// "ab" becomes "ab" and six zero bytes.
std::string field(const std::string& session) {
    std::string f = session.substr(0, 8);
    f.resize(8, '\0');
    return f;
}

// A value of the wrong size reads as 0 instead of being read past its end.
std::uint32_t asU32(const Bytes& v) { return v.size() == 4 ? GetBE32(v.data()) : 0; }
std::uint16_t asU16(const Bytes& v) { return v.size() == 2 ? GetBE16(v.data()) : 0; }
}  // namespace

// Returns all blocks with the id in the order sent, since a request may repeat one, as the erase
// commands allow.
std::vector<Bytes> FakeCloudServer::Request::values(std::uint16_t id) const {
    std::vector<Bytes> out;
    for (const auto& [blockId, value] : blocks) {
        if (blockId == id) out.push_back(value);
    }
    return out;
}

FakeCloudServer::FakeCloudServer(std::uint32_t key)
    : _own(std::make_unique<FakeTcpEndpoint>(FakeTcpEndpoint::MemberRequestFramer)),
      _endpoint(_own.get()),
      _defaultKey(key) {
    // Installed last, when the members the handler uses have been built.
    install();
}

FakeCloudServer::FakeCloudServer(FakeTcpEndpoint& endpoint, std::uint32_t key)
    : _endpoint(&endpoint), _defaultKey(key) {
    install();
}

FakeCloudServer::~FakeCloudServer() {
    {
        // Both flags change under one lock, so a held request that wakes finds _stopping set and
        // sends nothing. The lock is dropped before the endpoint goes, because a waiting serve
        // needs it to finish.
        std::lock_guard<std::mutex> guard(_mutex);
        _stopping = true;
        _holding = false;
    }
    _changed.notify_all();
    if (_own) {
        // _own is declared before the mutex and the maps, so by default it would be destroyed
        // after them while its handler still refers to them.
        _own.reset();
    } else {
        _endpoint->setConnectionHandler(nullptr);
    }
}

void FakeCloudServer::install() {
    _endpoint->setConnectionHandler(
        [this](std::size_t connection, const Bytes& message) { return serve(connection, message); });
}

void FakeCloudServer::setKeyForSession(const std::string& session, std::uint32_t key) {
    std::lock_guard<std::mutex> guard(_mutex);
    _keys[field(session)] = key;
}

std::int32_t FakeCloudServer::addDirectory(std::int32_t parent, const std::string& name) {
    Node node;
    node.directory = true;
    node.parent = parent;
    node.name = name;
    std::lock_guard<std::mutex> guard(_mutex);
    // Directories and files draw ids from one counter, so an id is unique across both and map
    // order is creation order.
    node.id = _nextId++;
    _nodes[node.id] = node;
    ++_version;
    return node.id;
}

std::int32_t FakeCloudServer::addFile(const Node& file) {
    std::lock_guard<std::mutex> guard(_mutex);
    // The caller's id and directory flag are overwritten; the parent is kept as given, without
    // checking that it exists.
    Node node = file;
    node.directory = false;
    node.id = _nextId++;
    _nodes[node.id] = node;
    ++_version;
    return node.id;
}

std::vector<FakeCloudServer::Node> FakeCloudServer::tree() const {
    std::lock_guard<std::mutex> guard(_mutex);
    std::vector<Node> out;
    for (bool directories : {true, false}) {
        for (const auto& [id, node] : _nodes) {
            if (node.directory == directories) out.push_back(node);
        }
    }
    return out;
}

void FakeCloudServer::setVersion(std::uint32_t version) {
    std::lock_guard<std::mutex> guard(_mutex);
    _version = version;
}

void FakeCloudServer::setSpace(std::uint32_t total, std::uint32_t used) {
    std::lock_guard<std::mutex> guard(_mutex);
    _total = total;
    _used = used;
}

void FakeCloudServer::setPageSize(std::size_t size) {
    std::lock_guard<std::mutex> guard(_mutex);
    // A page of 0 would be empty and give its own start as the next position; from the start that
    // is 0, the value that marks the last page.
    _pageSize = size ? size : 1;
}

void FakeCloudServer::setFault(std::uint16_t command, Fault fault, int times, int skip,
                               std::uint32_t result) {
    std::lock_guard<std::mutex> guard(_mutex);
    // Replaces an earlier plan for the command. With skip 1 and times 2, the first request is
    // served as usual, the next two fail and the plan is gone; a negative times never runs out,
    // and 0 has no effect.
    _faults[command] = FaultPlan{fault, times, skip, result};
}

void FakeCloudServer::clearFaults() {
    std::lock_guard<std::mutex> guard(_mutex);
    _faults.clear();
}

void FakeCloudServer::setOverride(std::uint16_t command, Override body) {
    std::lock_guard<std::mutex> guard(_mutex);
    // An empty function removes the override. A stored one is called with _mutex held, so it must
    // not call methods of this server that lock.
    if (body) {
        _overrides[command] = std::move(body);
    } else {
        _overrides.erase(command);
    }
}

void FakeCloudServer::hold() {
    std::lock_guard<std::mutex> guard(_mutex);
    _holding = true;
}

void FakeCloudServer::release() {
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _holding = false;
    }
    _changed.notify_all();
}

bool FakeCloudServer::waitForHeld(double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return _held > 0; });
}

std::vector<FakeCloudServer::Request> FakeCloudServer::requests() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _requests;
}

std::vector<FakeCloudServer::Request> FakeCloudServer::requestsOf(std::uint16_t command) const {
    std::vector<Request> out;
    // requests() locks and returns a copy, so this method must not take the non-recursive mutex
    // itself.
    for (auto& r : requests()) {
        if (r.command == command) out.push_back(r);
    }
    return out;
}

// Counts requests of any command since construction, not since the call. A request counts once it
// is recorded, which is before its reply is built.
bool FakeCloudServer::waitForRequests(std::size_t count, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [&] { return _requests.size() >= count; });
}

// A block is a big-endian id, a big-endian length and the value: block16(37, 480) gives 00 25 00
// 02 01 E0. The length field has 16 bits, so a value may hold at most 65535 bytes.
Bytes FakeCloudServer::block(std::uint16_t id, const Bytes& value) {
    Bytes b(4);
    PutBE16(b.data(), id);
    PutBE16(b.data() + 2, static_cast<std::uint16_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

Bytes FakeCloudServer::block16(std::uint16_t id, std::uint16_t value) {
    Bytes v(2);
    PutBE16(v.data(), value);
    return block(id, v);
}

Bytes FakeCloudServer::block32(std::uint16_t id, std::uint32_t value) {
    Bytes v(4);
    PutBE32(v.data(), value);
    return block(id, v);
}

Bytes FakeCloudServer::block64(std::uint16_t id, std::uint64_t value) {
    Bytes v(8);
    PutBE64(v.data(), value);
    return block(id, v);
}

Bytes FakeCloudServer::encodeReply(std::uint16_t command, std::uint32_t sequence, const Bytes& body,
                                   std::uint32_t key) {
    Bytes reply(8);
    // The length covers the body without the 8 header bytes: a single block32 gives 8 in a reply
    // of 16 bytes.
    PutBE16(reply.data(), static_cast<std::uint16_t>(body.size()));
    PutBE16(reply.data() + 2, command);
    PutBE32(reply.data() + 4, sequence);
    reply.insert(reply.end(), body.begin(), body.end());
    // The length stays readable and the rest is transformed. Replies go through UnscrambleBuffer2
    // and requests through ScrambleBuffer2, so the calls run opposite to their names here.
    UnscrambleBuffer2(reply.data() + 2, reply.data() + 2, static_cast<std::uint32_t>(reply.size() - 2), key);
    return reply;
}

FakeCloudServer::Request FakeCloudServer::decodeRequest(const Bytes& raw, std::uint32_t key) {
    Request out;
    out.raw = raw;
    out.plain = raw;
    // Too short for a header: command stays 0 and there are no blocks, though the raw bytes are
    // still recorded.
    if (raw.size() < 16) return out;
    ScrambleBuffer2(out.plain.data() + 10, out.plain.data() + 10, static_cast<std::uint32_t>(raw.size() - 10),
                    key);
    const std::uint8_t* p = out.plain.data();
    out.bodyLength = GetBE16(p);
    out.sessionField.assign(reinterpret_cast<const char*>(p) + 2, 8);
    out.command = GetBE16(p + 10);
    out.sequence = GetBE32(p + 12);
    std::size_t at = 16;
    while (at + 4 <= out.plain.size()) {
        const std::uint16_t id = GetBE16(p + at);
        const std::uint16_t length = GetBE16(p + at + 2);
        // A block that claims more bytes than remain ends the parse; the blocks before it are
        // kept.
        if (at + 4 + length > out.plain.size()) break;
        out.blocks.emplace_back(id, Bytes(p + at + 4, p + at + 4 + length));
        at += 4 + length;
    }
    return out;
}

std::uint32_t FakeCloudServer::keyOf(const Bytes& raw) const {
    // The session field lies in bytes 2 to 9, ahead of the scrambled part, so the key can be
    // chosen before decoding.
    if (raw.size() < 10) return _defaultKey;
    auto found = _keys.find(std::string(reinterpret_cast<const char*>(raw.data()) + 2, 8));
    return found == _keys.end() ? _defaultKey : found->second;
}

// Sends one page of directories or files across the whole tree, in id order. With 5 files and a
// page size of 2, starts 0, 2 and 4 answer next positions 2, 4 and 0, where 0 means the end.
Bytes FakeCloudServer::listing(const Request& request, bool directories) {
    std::vector<const Node*> all;
    for (const auto& [id, node] : _nodes) {
        if (node.directory == directories) all.push_back(&node);
    }
    const auto starts = request.values(kStartPos);
    const std::size_t start = starts.empty() ? 0 : asU16(starts[0]);
    Bytes body = block32(kResult, 0);
    // A start beyond the end leaves the loop without a pass and also answers 0.
    std::size_t end = std::min(all.size(), start + _pageSize);
    for (std::size_t i = start; i < end; ++i) {
        const Node& n = *all[i];
        // The id block opens each node's run of blocks, which have no other separator.
        Bytes nodeBlocks = block32(kNodeId, static_cast<std::uint32_t>(n.id));
        auto append = [&](const Bytes& b) { nodeBlocks.insert(nodeBlocks.end(), b.begin(), b.end()); };
        append(block32(kParentId, static_cast<std::uint32_t>(n.parent)));
        if (directories) {
            append(block(kDirName, text(n.name)));
        } else {
            append(block(kFileName, text(n.name)));
            append(block(kHash, text(n.hash)));
            append(block64(kFileSize, n.size));
            append(block32(kDuration, static_cast<std::uint32_t>(n.duration)));
            append(block32(kRate, static_cast<std::uint32_t>(n.rate)));
            append(block32(kPlaytime, static_cast<std::uint32_t>(n.playtime)));
            append(block16(kHeight, n.height));
            append(block16(kWidth, n.width));
            append(block16(kContainer, n.container));
        }
        body.insert(body.end(), nodeBlocks.begin(), nodeBlocks.end());
    }
    const Bytes next = block16(kNextPos, static_cast<std::uint16_t>(end < all.size() ? end : 0));
    body.insert(body.end(), next.begin(), next.end());
    return body;
}

// Changes the tree as well as reading it: adding and erasing both raise _version.
Bytes FakeCloudServer::answer(const Request& request) {
    switch (request.command) {
        case 15: {
            Bytes body = block32(kResult, 0);
            for (const Bytes& b :
                 {block32(kVersion, _version), block32(kTotal, _total), block32(kUsed, _used)})
                body.insert(body.end(), b.begin(), b.end());
            return body;
        }
        case 18:
            return listing(request, true);
        case 19:
            return listing(request, false);
        case 9: {
            Node node;
            // Takes the first block of an id; a missing one gives empty bytes, which the readers
            // below turn into 0 or an empty string.
            auto one = [&](std::uint16_t id) {
                auto v = request.values(id);
                return v.empty() ? Bytes() : v[0];
            };
            node.parent = static_cast<std::int32_t>(asU32(one(kParentId)));
            const Bytes name = one(kFileName), hash = one(kHash), size = one(kFileSize);
            node.name.assign(name.begin(), name.end());
            node.hash.assign(hash.begin(), hash.end());
            node.size = size.size() == 8 ? GetBE64(size.data()) : 0;
            node.duration = static_cast<std::int32_t>(asU32(one(kDuration)));
            node.rate = static_cast<std::int32_t>(asU32(one(kRate)));
            node.playtime = static_cast<std::int32_t>(asU32(one(kPlaytime)));
            node.container = asU16(one(kContainer));
            node.height = asU16(one(kHeight));
            node.width = asU16(one(kWidth));
            node.id = _nextId++;
            _nodes[node.id] = node;
            ++_version;
            Bytes body = block32(kResult, 0);
            const Bytes id = block32(kNodeId, static_cast<std::uint32_t>(node.id));
            body.insert(body.end(), id.begin(), id.end());
            return body;
        }
        case 11:
        case 8:
            // Erases just the named ids, so children of an erased directory stay. A malformed id
            // reads as 0, which matches nothing because ids start at 100.
            for (const Bytes& id : request.values(kNodeId))
                _nodes.erase(static_cast<std::int32_t>(asU32(id)));
            ++_version;
            return block32(kResult, 0);
        default:
            return block32(kResult, 1);
    }
}

FakeTcpEndpoint::Reply FakeCloudServer::serve(std::size_t connection, const Bytes& message) {
    std::unique_lock<std::mutex> lock(_mutex);
    const std::uint32_t key = keyOf(message);
    Request request = decodeRequest(message, key);
    request.connection = connection;
    // Recorded before any hold or fault, so tests also see requests that get no reply.
    _requests.push_back(request);
    _changed.notify_all();
    if (_holding) {
        ++_held;
        _changed.notify_all();
        // The wait gives up the mutex, so release() and the getters can run meanwhile. After 10
        // seconds the request is answered even if still held.
        _changed.wait_for(lock, std::chrono::seconds(10), [&] { return !_holding; });
        --_held;
    }
    if (_stopping) return {};
    std::optional<FaultPlan> fault;
    if (auto found = _faults.find(request.command); found != _faults.end()) {
        FaultPlan& plan = found->second;
        if (plan.skip > 0) {
            --plan.skip;
        } else if (plan.times != 0) {
            // Copied, because the erase below destroys the plan that was found.
            fault = plan;
            if (plan.times > 0 && --plan.times == 0) _faults.erase(found);
        }
    }
    std::optional<Bytes> body;
    if (auto found = _overrides.find(request.command); found != _overrides.end())
        body = found->second(request);
    // A faulted request skips answer, so a failed upload adds no node and leaves the version
    // alone. An override is still consulted, and its body is used by the faults that change just
    // the command or sequence.
    if (!body && !fault) body = answer(request);
    if (!body) body = block32(kResult, 0);  // a fault's framing around a plain success
    std::uint16_t command = request.command;
    std::uint32_t sequence = request.sequence;
    FakeTcpEndpoint::Reply reply;
    if (fault) {
        switch (fault->fault) {
            case Fault::WrongCommand:
                ++command;
                break;
            case Fault::WrongSequence:
                ++sequence;
                break;
            case Fault::MalformedBlock: {
                *body = block32(kResult, 0);
                // Declares 10 bytes for kVersion but carries 2, after a valid success block.
                const Bytes broken = {0, kVersion, 0, 10, 1, 2};
                body->insert(body->end(), broken.begin(), broken.end());
                break;
            }
            case Fault::NoResult:
                *body = block32(kVersion, _version);
                break;
            case Fault::ShortBody: {
                // Three bytes are fewer than a block's 4-byte header, while the frame's length is
                // still right.
                Bytes shortReply = encodeReply(command, sequence, Bytes{1, 2, 3}, key);
                reply.pieces = {shortReply};
                return reply;
            }
            case Fault::Result: {
                *body = block32(kResult, fault->result);
                break;
            }
            case Fault::Silence:
                // An empty reply without the close flag, unlike Close below, which sends nothing
                // and sets it.
                return {};
            case Fault::Close:
                reply.close = true;
                return reply;
        }
    }
    reply.pieces = {encodeReply(command, sequence, *body, key)};
    return reply;
}

}  // namespace fakes
