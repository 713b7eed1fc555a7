/*
 * Builds announce requests to BitTorrent trackers and parses the replies, over HTTP and UDP,
 * without doing any network traffic itself. For HTTP, the URL is split, the request text is built,
 * HttpReplyReader collects the response and ParseAnnounceBody decodes its body. For UDP, the
 * connect reply supplies the connection id that the announce must carry. Both ways end in a
 * BtAnnounceReply, whose peers hold address and port in network order.
 */
#include "p2p/net/tracker/BtTrackerWire.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int. The bytes 00 00 07 08 give 1800.
uint32_t GetBE32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Percent-encodes raw bytes for a query string, leaving only the characters that URLs never need
// escaped. 0x41 stays "A" and 0x1F becomes "%1F", so 20 bytes give between 20 and 60 characters.
std::string Escape(const uint8_t* bytes, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                     c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A forward scan of one bencoded value with bounded nesting; every length is checked against the bytes
// that remain.
class Bencode {
public:
    Bencode(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
    // Public because the callers step over the opening and closing letters of lists and
    // dictionaries themselves. After a failed read it may stand in the middle of a value, so
    // parsing cannot go on from there.
    size_t pos = 0;

    bool atEnd() const { return pos >= m_length; }
    // Does no bounds check; atEnd must be false.
    uint8_t peek() const { return m_data[pos]; }

    // Reads a length, a colon and that many bytes: "4:spam" yields "spam" and moves pos by 6. The
    // view points into the input and is good only as long as those bytes are.
    bool string(std::string_view& out) {
        uint64_t length = 0;
        size_t digits = 0;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            length = length * 10 + (peek() - '0');
            // Checked after each digit, so a long run of digits is refused before the number can
            // overflow.
            if (length > m_length) return false;
            ++pos;
            ++digits;
        }
        if (digits == 0 || atEnd() || peek() != ':') return false;
        ++pos;
        // Written as a subtraction because pos never exceeds m_length here, while a sum could
        // wrap.
        if (length > m_length - pos) return false;
        out = std::string_view(reinterpret_cast<const char*>(m_data + pos), static_cast<size_t>(length));
        pos += static_cast<size_t>(length);
        return true;
    }

    // Reads "i-42e" as -42. Leading zeros are accepted; a missing digit or closing "e" is an
    // error.
    bool integer(int64_t& out) {
        if (atEnd() || peek() != 'i') return false;
        ++pos;
        bool negative = !atEnd() && peek() == '-';
        if (negative) ++pos;
        int64_t value = 0;
        size_t digits = 0;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            // Leaves room for another digit of up to 9, so the multiplication cannot overflow. The
            // largest value accepted is 9223372036854775799, slightly below the type's maximum.
            if (value > (INT64_MAX - 9) / 10) return false;
            value = value * 10 + (peek() - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || atEnd() || peek() != 'e') return false;
        ++pos;
        out = negative ? -value : value;
        return true;
    }

    // Passes over one value of any type, calling itself for nested ones. The depth limit bounds
    // the recursion, so deeply nested input cannot exhaust the stack. In "d1:ai1ee" it reads the
    // key "a", skips "i1e" and consumes the last "e".
    bool skip(int depth) {
        if (atEnd() || depth > 32) return false;
        uint8_t c = peek();
        if (c == 'i') {
            int64_t ignored;
            return integer(ignored);
        }
        if (c == 'l' || c == 'd') {
            ++pos;
            while (!atEnd() && peek() != 'e') {
                if (c == 'd') {
                    std::string_view key;
                    // A dictionary alternates keys and values: the key must be a string, and the
                    // value is skipped below as in a list.
                    if (!string(key)) return false;
                }
                if (!skip(depth + 1)) return false;
            }
            if (atEnd()) return false;
            ++pos;
            return true;
        }
        std::string_view ignored;
        return string(ignored);
    }

private:
    const uint8_t* m_data;
    size_t m_length;
};

// A list of {"ip": dotted text, "port": integer} dictionaries, the non-compact form.
bool ReadPeerList(Bencode& b, std::vector<BtTrackerPeer>* out) {
    // The caller has already seen the "l" that is stepped over here.
    ++b.pos;  // "l"
    while (!b.atEnd() && b.peek() != 'e') {
        if (b.peek() != 'd') {
            if (!b.skip(2)) return false;
            continue;
        }
        ++b.pos;
        BtTrackerPeer peer;
        while (!b.atEnd() && b.peek() != 'e') {
            std::string_view key;
            if (!b.string(key)) return false;
            // A value of another type falls through to skip, so an odd entry does not spoil the
            // rest of the reply.
            if (key == "ip" && !b.atEnd() && b.peek() != 'i' && b.peek() != 'l' && b.peek() != 'd') {
                std::string_view ip;
                if (!b.string(ip)) return false;
                // inet_pton needs a terminating null, which a view into the input does not have. A
                // host name or an IPv6 address fails the conversion, leaves the address unset and
                // so drops the peer below.
                std::string text(ip);
                in_addr address{};
                if (inet_pton(AF_INET, text.c_str(), &address) == 1) peer.address = address.s_addr;
            } else if (key == "port" && !b.atEnd() && b.peek() == 'i') {
                int64_t port = 0;
                if (!b.integer(port)) return false;
                // Swaps the two bytes to match the network order of compact peers on a
                // little-endian machine: 6881 is 0x1AE1 and is stored as 0xE11A, which lies in
                // memory as 1A E1.
                if (port > 0 && port < 65536)
                    peer.port = static_cast<uint16_t>(((port & 0xFF) << 8) | (port >> 8));
            } else if (!b.skip(3)) {
                return false;
            }
        }
        if (b.atEnd()) return false;
        ++b.pos;
        if (peer.address != 0 && peer.port != 0) out->push_back(peer);
    }
    if (b.atEnd()) return false;
    ++b.pos;
    return true;
}

}  // namespace

// Splits a tracker URL into host, port and path; host:6969/announce after the scheme gives "host",
// 6969 and "/announce". Without a slash the path is "/", and without a port the default of
// BtTrackerUrl stays. The scheme must be in lower case, and out is written only on success.
bool ParseBtTrackerUrl(const std::string& url, BtTrackerUrl* out) {
    size_t start;
    if (url.compare(0, 7, "http://") == 0) {
        start = 7;
    } else if (url.compare(0, 6, "udp://") == 0) {
        start = 6;
    } else {
        return false;
    }
    size_t slash = url.find('/', start);
    std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    BtTrackerUrl parsed;
    parsed.path = slash == std::string::npos ? "/" : url.substr(slash);
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        std::string digits = authority.substr(colon + 1);
        // At most five digits means stoul cannot throw; a number such as 99999 gets through here
        // and is caught by the range test.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        unsigned long port = std::stoul(digits);
        if (port == 0 || port > 65535) return false;
        parsed.port = static_cast<uint16_t>(port);
        authority.resize(colon);
    }
    if (authority.empty()) return false;
    parsed.host = authority;
    *out = parsed;
    return true;
}

std::string BuildHttpAnnounce(const BtTrackerUrl& url, const uint8_t hash[20], const uint8_t peerId[20],
                              uint16_t listenPort) {
    // A tracker path may already carry a query, for example a key, in which case the parameters
    // are joined on with "&". The request asks for compact peers and for the connection to be
    // closed, so a reply without a length can be ended by the close.
    std::string text = "GET " + url.path + (url.path.find('?') == std::string::npos ? "?" : "&");
    text += "info_hash=" + Escape(hash, 20) + "&peer_id=" + Escape(peerId, 20) +
            "&port=" + std::to_string(listenPort) +
            "&natmapped=1&uploaded=0&downloaded=0&left=1024&numwant=200&compact=1&no_peer_id=1&event=started "
            "HTTP/1.1\r\nHost: " +
            url.host + ":" + std::to_string(url.port) +
            "\r\nConnection: close\r\nAccept: */*\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1;)\r\n"
            "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
    return text;
}

// Each peer takes six bytes, four of address and two of port, copied as they are because both are
// already in network order. Leftover bytes are ignored: 14 bytes hold two peers. Entries with a
// zero address or port are dropped, as is the caller's own endpoint unless ownAddress is 0.
void ReadCompactPeers(const uint8_t* data, size_t length, std::vector<BtTrackerPeer>* out,
                      uint32_t ownAddress, uint16_t ownPort) {
    for (size_t at = 0; at + 6 <= length; at += 6) {
        BtTrackerPeer peer;
        memcpy(&peer.address, data + at, 4);
        memcpy(&peer.port, data + at + 4, 2);
        if (peer.address == 0 || peer.port == 0) continue;
        if (ownAddress != 0 && peer.address == ownAddress && peer.port == ownPort) continue;
        out->push_back(peer);
    }
}

// Reads the top-level dictionary and fills out only if all of it parses. A reply with a failure
// reason still answers true, so the caller has to look at the failure text. A known key with a
// value of an unexpected type is skipped like an unknown key.
bool ParseAnnounceBody(const uint8_t* data, size_t length, BtAnnounceReply* out) {
    Bencode b(data, length);
    if (b.atEnd() || b.peek() != 'd') return false;
    ++b.pos;
    BtAnnounceReply reply;
    while (!b.atEnd() && b.peek() != 'e') {
        std::string_view key;
        if (!b.string(key)) return false;
        if (b.atEnd()) return false;
        // A bencoded string starts with the digits of its length.
        bool isString = b.peek() >= '0' && b.peek() <= '9';
        if (key == "failure reason" && isString) {
            std::string_view text;
            if (!b.string(text)) return false;
            reply.failure.assign(text);
        } else if (key == "interval" && b.peek() == 'i') {
            if (!b.integer(reply.interval)) return false;
        } else if (key == "min interval" && b.peek() == 'i') {
            if (!b.integer(reply.minInterval)) return false;
        } else if (key == "peers" && isString) {
            std::string_view compact;
            if (!b.string(compact)) return false;
            ReadCompactPeers(reinterpret_cast<const uint8_t*>(compact.data()), compact.size(), &reply.peers);
        } else if (key == "peers" && b.peek() == 'l') {
            if (!ReadPeerList(b, &reply.peers)) return false;
        } else if (!b.skip(1)) {
            return false;  // "peers6" and unknown keys are skipped
        }
    }
    if (b.atEnd()) return false;
    *out = std::move(reply);
    return true;
}

// Collects bytes and parses everything gathered so far after each addition. Once the reader is
// done or has failed, the state is final and further data is ignored. Growth beyond kMaxReply is a
// failure, which bounds the memory a reply can take.
HttpReplyReader::State HttpReplyReader::Add(const uint8_t* data, size_t length) {
    if (m_state != kNeedMore) return m_state;
    if (m_raw.size() + length > kMaxReply) return fail();
    m_raw.append(reinterpret_cast<const char*>(data), length);
    return parse(false);
}

// Tells the reader that the connection has ended. This completes a body sent without a length, and
// turns a reply cut short into a failure.
HttpReplyReader::State HttpReplyReader::Close() {
    if (m_state != kNeedMore) return m_state;
    return parse(true);
}

// Starts from the first byte each time, so nothing half parsed is kept between calls. The end of
// the body is found from the chunks if there are any, else from the content length, else from the
// close of the connection.
HttpReplyReader::State HttpReplyReader::parse(bool closed) {
    size_t headEnd = m_raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return closed ? fail() : kNeedMore;
    std::string head = m_raw.substr(0, headEnd);
    // Status line: "HTTP/1.x NNN ...".
    if (head.compare(0, 5, "HTTP/") != 0) return fail();
    size_t space = head.find(' ');
    // Ensures three characters after the space: "HTTP/1.1 200" has its space at 8 and a size of
    // 12, which just fits.
    if (space == std::string::npos || space + 4 > head.size()) return fail();
    std::string code = head.substr(space + 1, 3);
    if (code.find_first_not_of("0123456789") != std::string::npos) return fail();
    m_status = std::stoi(code);
    bool chunked = false;
    long long contentLength = -1;
    size_t lineStart = head.find("\r\n");
    while (lineStart != std::string::npos && lineStart < head.size()) {
        // lineStart stands on the line break before a header, so this moves to the header itself.
        // The last header has no break after it within head, and lineEnd then ends the loop.
        lineStart += 2;
        size_t lineEnd = head.find("\r\n", lineStart);
        std::string line =
            head.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Header names are case-insensitive; the value is lowered as well so that "Chunked" is
            // recognised.
            for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            size_t valueStart = line.find_first_not_of(" \t", colon + 1);
            std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
            for (char& c : value) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            if (name == "content-length") {
                // Nine digits at most keeps stoll from throwing and the value small enough for the
                // size comparison below.
                if (value.empty() || value.size() > 9 ||
                    value.find_first_not_of("0123456789") != std::string::npos) {
                    return fail();
                }
                contentLength = std::stoll(value);
            } else if (name == "transfer-encoding" && value.find("chunked") != std::string::npos) {
                chunked = true;
            }
        }
        lineStart = lineEnd;
    }
    size_t at = headEnd + 4;
    if (chunked) {
        std::string body;
        for (;;) {
            size_t lineEnd = m_raw.find("\r\n", at);
            if (lineEnd == std::string::npos) return closed ? fail() : kNeedMore;
            std::string sizeText = m_raw.substr(at, lineEnd - at);
            size_t semicolon = sizeText.find(';');
            // Anything after a semicolon is a chunk extension and is dropped: "1a;x=1" means 26
            // bytes.
            if (semicolon != std::string::npos) sizeText.resize(semicolon);
            // Seven hex digits allow at most 268435455, so stoul cannot throw.
            if (sizeText.empty() || sizeText.size() > 7 ||
                sizeText.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                return fail();
            }
            size_t size = std::stoul(sizeText, nullptr, 16);
            at = lineEnd + 2;
            // The zero chunk ends the body. Trailer lines are not waited for.
            if (size == 0) break;
            // The chunk must be complete, including the two bytes of the line break that follows
            // its data.
            if (m_raw.size() < at + size + 2) return closed ? fail() : kNeedMore;
            body.append(m_raw, at, size);
            at += size + 2;
        }
        m_body = std::move(body);
        return m_state = kDone;
    }
    if (contentLength >= 0) {
        if (m_raw.size() - at < static_cast<size_t>(contentLength)) return closed ? fail() : kNeedMore;
        // Bytes beyond the stated length are left out of the body.
        m_body = m_raw.substr(at, static_cast<size_t>(contentLength));
        return m_state = kDone;
    }
    if (!closed) return kNeedMore;
    m_body = m_raw.substr(at);
    return m_state = kDone;
}

// Writes 16 bytes: the fixed protocol value, action 0 for connect, and the transaction number. The
// number is copied in the machine's own byte order, which is enough because the tracker echoes it
// and the parsers compare the same bytes.
void BuildUdpConnect(uint8_t out[BT_UDP_CONNECT_LENGTH], uint32_t transaction) {
    static const uint8_t kProtocol[8] = {0x00, 0x00, 0x04, 0x17, 0x27, 0x10, 0x19, 0x80};
    memcpy(out, kProtocol, 8);
    PutBE32(out + 8, 0);
    memcpy(out + 12, &transaction, 4);
}

// Fills a 98-byte announce around the connection id taken from the connect reply. Clearing the
// buffer first matters, since the fields described as 0 below are never written separately.
void BuildUdpAnnounce(uint8_t out[BT_UDP_ANNOUNCE_LENGTH], const uint8_t connectionId[8],
                      uint32_t transaction, const uint8_t hash[20], const uint8_t peerId[20],
                      uint16_t listenPort) {
    memset(out, 0, BT_UDP_ANNOUNCE_LENGTH);
    memcpy(out, connectionId, 8);
    PutBE32(out + 8, 1);
    memcpy(out + 12, &transaction, 4);
    memcpy(out + 16, hash, 20);
    memcpy(out + 36, peerId, 20);
    // downloaded 0 at 56; left at 64; uploaded 0 at 72; event, address and key 0 at 80..91.
    static const uint8_t kLeft[8] = {0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00};
    memcpy(out + 64, kLeft, 8);
    // All ones is -1 in this field, which leaves the number of peers to the tracker.
    PutBE32(out + 92, 0xFFFFFFFFu);
    // Written byte by byte as high then low, so listenPort is expected in host order: 6881 becomes
    // 1A E1.
    out[96] = static_cast<uint8_t>(listenPort >> 8);
    out[97] = static_cast<uint8_t>(listenPort);
}

// Accepts a reply of at least 16 bytes with action 0 and the transaction number of the request.
// The connection id is not interpreted, only copied for use in BuildUdpAnnounce, and is left
// untouched when the answer is false.
bool ParseUdpConnectReply(const uint8_t* data, size_t length, uint32_t transaction, uint8_t connectionId[8]) {
    if (length < 16 || GetBE32(data) != 0 || memcmp(data + 4, &transaction, 4) != 0) return false;
    memcpy(connectionId, data + 8, 8);
    return true;
}

// Eight bytes suffice for the first test because an error reply may be that short. Action 3 stores
// the tracker's message in out and still answers false, unlike ParseAnnounceBody, which answers
// true for a refused announce. Any other false answer leaves out unchanged.
bool ParseUdpAnnounceReply(const uint8_t* data, size_t length, uint32_t transaction, BtAnnounceReply* out) {
    if (length < 8 || memcmp(data + 4, &transaction, 4) != 0) return false;
    uint32_t action = GetBE32(data);
    if (action == 3) {
        out->failure.assign(reinterpret_cast<const char*>(data + 8), length - 8);
        return false;
    }
    if (action != 1 || length < 20) return false;
    BtAnnounceReply reply;
    reply.interval = GetBE32(data + 8);
    // Peers start after a 20-byte header, of which only the interval at offset 8 is kept; a
    // 32-byte reply holds two peers.
    ReadCompactPeers(data + 20, length - 20, &reply.peers);
    *out = std::move(reply);
    return true;
}
