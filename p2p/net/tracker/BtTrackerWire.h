#pragma once

// What the engine says to and reads from BitTorrent trackers: the HTTP announce text and its reply (read
// whole: by Content-Length, chunked, or up to the close; the body a bencoded dictionary), and the UDP
// connect and announce packets with their replies. Every length is checked against the bytes present.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BtTrackerPeer {
    uint32_t address = 0;  // IPv4, network order
    uint16_t port = 0;     // network order
};

struct BtAnnounceReply {
    std::string failure;  // "failure reason", empty when the tracker gave peers
    int64_t interval = 0;
    int64_t minInterval = 0;
    std::vector<BtTrackerPeer> peers;
};

// The parts of a tracker URL: host, port (80 when none) and the path with any query ("/" when none).
struct BtTrackerUrl {
    std::string host;
    uint16_t port = 80;
    std::string path = "/";
};
// "http://host[:port][/path]" or "udp://host:port[/path]"; false for other forms or a bad port.
bool ParseBtTrackerUrl(const std::string& url, BtTrackerUrl* out);

// The announce request. A path holding a query gets its parameters after '&'.
std::string BuildHttpAnnounce(const BtTrackerUrl& url, const uint8_t hash[20], const uint8_t peerId[20],
                              uint16_t listenPort);

// Reads compact peers: whole 6-byte entries only; address 0 and port 0 are skipped, and so is the
// engine's own address and port when given (network order).
void ReadCompactPeers(const uint8_t* data, size_t length, std::vector<BtTrackerPeer>* out,
                      uint32_t ownAddress = 0, uint16_t ownPort = 0);

// Parses a bencoded announce reply body: true for a dictionary (with peers or a failure reason).
bool ParseAnnounceBody(const uint8_t* data, size_t length, BtAnnounceReply* out);

// Collects an HTTP reply as it arrives and yields its body once whole.
class HttpReplyReader {
public:
    enum State { kNeedMore, kDone, kError };
    static constexpr size_t kMaxReply = 256 * 1024;

    // Adds received bytes; the state afterwards.
    State Add(const uint8_t* data, size_t length);
    // The peer closed: a reply without a length ends here.
    State Close();
    State state() const { return m_state; }
    int status() const { return m_status; }
    const std::string& body() const { return m_body; }

private:
    State parse(bool closed);
    State fail() { return m_state = kError; }

    std::string m_raw;
    std::string m_body;
    State m_state = kNeedMore;
    int m_status = 0;
};

// UDP tracker packets.
constexpr size_t BT_UDP_CONNECT_LENGTH = 16;
constexpr size_t BT_UDP_ANNOUNCE_LENGTH = 98;
void BuildUdpConnect(uint8_t out[BT_UDP_CONNECT_LENGTH], uint32_t transaction);
void BuildUdpAnnounce(uint8_t out[BT_UDP_ANNOUNCE_LENGTH], const uint8_t connectionId[8],
                      uint32_t transaction, const uint8_t hash[20], const uint8_t peerId[20],
                      uint16_t listenPort);
// A connect reply for the transaction: true with its connection id.
bool ParseUdpConnectReply(const uint8_t* data, size_t length, uint32_t transaction, uint8_t connectionId[8]);
// An announce reply for the transaction: true with its interval and peers. An error reply (action 3)
// gives false with its text in out->failure.
bool ParseUdpAnnounceReply(const uint8_t* data, size_t length, uint32_t transaction, BtAnnounceReply* out);
