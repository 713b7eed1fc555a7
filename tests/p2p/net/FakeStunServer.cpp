/*
 * Plays a STUN server with two addresses and two ports, using four UDP sockets served by one
 * thread. The constructor binds the sockets and starts the thread; Run polls them and hands each
 * datagram to Answer, which picks the reply's mapped address and sending socket from the script
 * and the request's change flags. Answer also notes the client's real address, which Run needs to
 * forward datagrams that reach the public address. Both run on the server's thread, so that
 * address needs no lock, while the request count and the stop flag are atomic.
 */
#include "tests/p2p/net/FakeStunServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "tests/p2p/net/NetTestSupport.h"

namespace {

// Writes the high byte first, as STUN requires: 0x8022 becomes 80 22.
void put16(std::vector<uint8_t>& m, uint16_t v) {
    m.push_back(static_cast<uint8_t>(v >> 8));
    m.push_back(static_cast<uint8_t>(v));
}

// Appends a 12-byte address attribute: type, length 8, a zero byte, family 1 (IPv4), port and
// address. The port and address are already in network order, so their bytes are copied as they
// lie in memory and must not be swapped again.
void putAddress(std::vector<uint8_t>& m, uint16_t type, uint32_t ip, uint16_t port) {
    put16(m, type);
    put16(m, 8);
    m.push_back(0);
    m.push_back(1);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&port);
    m.insert(m.end(), p, p + 2);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&ip);
    m.insert(m.end(), a, a + 4);
}

std::vector<uint8_t> response(const uint8_t* id, uint32_t mappedIp, uint16_t mappedPort, uint32_t sourceIp,
                              uint16_t sourcePort, uint32_t changedIp, uint16_t changedPort) {
    std::vector<uint8_t> m;
    put16(m, 0x0101);
    // Holds the place of the length, which is known only once the attributes are in.
    put16(m, 0);
    m.insert(m.end(), id, id + 16);
    putAddress(m, 0x0001, mappedIp, mappedPort);
    putAddress(m, 0x0004, sourceIp, sourcePort);
    putAddress(m, 0x0005, changedIp, changedPort);
    // An optional attribute the client skips.
    put16(m, 0x8022);
    put16(m, 4);
    m.insert(m.end(), {'f', 'a', 'k', 'e'});
    // The length leaves out the 20-byte header. Three addresses of 12 bytes and the 8-byte extra
    // attribute give 64 - 20 = 44.
    uint16_t length = static_cast<uint16_t>(m.size() - 20);
    m[2] = static_cast<uint8_t>(length >> 8);
    m[3] = static_cast<uint8_t>(length);
    return m;
}

void sendTo(int fd, const std::vector<uint8_t>& m, uint32_t ip, uint16_t port) {
    sockaddr_in to = Endpoint(ip, port);
    sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

}  // namespace

FakeStunServer::FakeStunServer(const Script& script) : m_script(script) {
    // Two ports that are free on both loopback addresses.
    for (int attempt = 0; attempt < 20 && !m_ok; ++attempt) {
        // Closes what a failed attempt left open; on the first pass all entries are still -1.
        for (int& fd : m_sockets) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
        uint16_t p1 = 0, p2 = 0;
        m_sockets[0] = BoundUdpSocket(&p1, Loopback(1));
        m_sockets[2] = BoundUdpSocket(&p2, Loopback(1));
        uint16_t q1 = p1, q2 = p2;
        m_sockets[1] = BoundUdpSocket(&q1, Loopback(2));
        m_sockets[3] = BoundUdpSocket(&q2, Loopback(2));
        m_ok = m_sockets[0] >= 0 && m_sockets[1] >= 0 && m_sockets[2] >= 0 && m_sockets[3] >= 0;
        m_port1 = p1;
        m_port2 = p2;
    }
    if (m_script.publicIp && m_script.hairpin) {
        uint16_t port = m_script.publicPort;
        m_public = BoundUdpSocket(&port, m_script.publicIp);
        m_ok = m_ok && m_public >= 0;
    }
    uint16_t any = 0;
    m_third = BoundUdpSocket(&any, Loopback(3));
    // The thread starts last, because Run and Answer read the sockets and ports without a lock.
    if (m_ok) m_thread = std::thread([this] { Run(); });
}

FakeStunServer::~FakeStunServer() {
    m_stop.store(true);
    // The join must come before the sockets are closed, since Run still polls them. Its 20 ms poll
    // time-out bounds how long an idle thread takes to see the stop flag.
    if (m_thread.joinable()) m_thread.join();
    for (int fd : m_sockets) {
        if (fd >= 0) close(fd);
    }
    if (m_public >= 0) close(m_public);
    if (m_third >= 0) close(m_third);
}

void FakeStunServer::Run() {
    while (!m_stop.load()) {
        pollfd entries[5];
        int n = 0;
        // These four come first and in order, so the entry number i is also the socket index that
        // Answer expects.
        for (int fd : m_sockets) entries[n++] = pollfd{fd, POLLIN, 0};
        if (m_public >= 0) entries[n++] = pollfd{m_public, POLLIN, 0};
        if (poll(entries, static_cast<nfds_t>(n), 20) <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!(entries[i].revents & POLLIN)) continue;
            uint8_t buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t got = recvfrom(entries[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got <= 0) continue;
            if (entries[i].fd == m_public) {
                // The NAT hairpins: what reaches the public address goes to the client from that address.
                if (m_clientIp) {
                    // Until a plain request has reached the primary address there is no known
                    // client, and the datagram is dropped.
                    sockaddr_in to = Endpoint(m_clientIp, m_clientPort);
                    sendto(m_public, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                }
                continue;
            }
            Answer(i, buffer, static_cast<int>(got), from.sin_addr.s_addr, from.sin_port);
        }
    }
}

void FakeStunServer::Answer(int index, const uint8_t* request, int length, uint32_t fromIp, uint16_t fromPort) {
    // Accepts only a binding request (type 0x0001) of exactly 28 bytes: the 20-byte header and one
    // 8-byte attribute whose last four bytes hold the change flags.
    if (length != 28 || request[0] != 0 || request[1] != 1) return;
    m_requests.fetch_add(1);
    uint32_t flags = static_cast<uint32_t>(request[24]) << 24 | static_cast<uint32_t>(request[25]) << 16 |
                     static_cast<uint32_t>(request[26]) << 8 | request[27];
    const uint8_t* id = request + 4;
    bool changeIp = flags & 4, changePort = flags & 2;
    bool toChangedIp = index == 1;

    uint32_t mappedIp = fromIp;
    uint16_t mappedPort = fromPort;
    // Only requests without change flags get the scripted mapping; the others report the real
    // source address.
    if (m_script.publicIp && !changeIp && !changePort) {
        mappedIp = m_script.publicIp;
        mappedPort = toChangedIp && m_script.publicPortChanged ? m_script.publicPortChanged : m_script.publicPort;
        if (!toChangedIp) {
            m_clientIp = fromIp;
            m_clientPort = fromPort;
        }
    }
    // The reply leaves from the socket the flags ask for, relative to the one that received.
    int ipBit = (index & 1) ^ (changeIp ? 1 : 0);
    int portBit = ((index >> 1) & 1) ^ (changePort ? 1 : 0);
    int out = m_sockets[ipBit | portBit << 1];
    uint32_t sourceIp = Loopback(ipBit ? 2 : 1);
    uint16_t sourcePort = portBit ? m_port2 : m_port1;
    auto reply = response(id, mappedIp, mappedPort, sourceIp, sourcePort, Loopback(2), m_port2);

    if (m_script.sendJunk) {
        if (changeIp || changePort) {
            // Replies with the right id from where a changed reply cannot come: the address asked
            // (a server that ignores the change) and a host foreign to the server.
            sendTo(m_sockets[index], reply, fromIp, fromPort);
            sendTo(m_third, reply, fromIp, fromPort);
        } else if (!toChangedIp) {
            // 30 bytes end inside the first attribute: the 20-byte header and 10 of its 12 bytes.
            std::vector<uint8_t> truncated(reply.begin(), reply.begin() + 30);
            sendTo(out, truncated, fromIp, fromPort);
            auto wrongId = reply;
            // Byte 10 lies within the transaction id, which fills bytes 4 to 19.
            wrongId[10] ^= 0xFF;
            sendTo(out, wrongId, fromIp, fromPort);
            // A foreign host's reply claiming another mapping.
            sendTo(m_third, response(id, Loopback(77), mappedPort, sourceIp, sourcePort, Loopback(2), m_port2), fromIp,
                   fromPort);
        }
    }
    // The script withholds only the real reply: the request is already counted and any junk
    // already sent. A request with both flags follows answerChangeIp.
    if (changeIp && !m_script.answerChangeIp) return;
    if (changePort && !changeIp && !m_script.answerChangePort) return;
    // The counter moves only while answerTest1 is set. With answerTest1From at 3, requests 1 and 2
    // get no reply and the third does.
    if (!changeIp && !changePort && !toChangedIp &&
        (!m_script.answerTest1 || ++m_test1Requests < m_script.answerTest1From)) {
        return;
    }
    if (!changeIp && !changePort && toChangedIp && !m_script.answerTest1Changed) return;
    sendTo(out, reply, fromIp, fromPort);
}
