/*
 * Finds out what kind of NAT lies between this host and a STUN server. StunNatTest opens two UDP
 * sockets on neighbouring ports, then alternates between sending the requests still unanswered and
 * matching replies to them, until enough polls have stayed empty. The answers are gathered in a
 * StunOutcome, which ClassifyNat turns into a NAT kind and StunResult into the returned number.
 * Addresses and ports taken from messages and sockets stay in network byte order, so they can be
 * compared directly.
 */
#include "p2p/net/StunClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "p2p/net/StunMessage.h"

namespace {

constexpr int kDefaultPort = 3478;
// The count restarts only at the first answer to test I. A run therefore ends after at most 6 + 7
// = 13 empty polls, however many other datagrams arrive.
constexpr int kEmptyWaitsToEnd = 7;
constexpr int kSendPauseMs = 10;
constexpr size_t kMaxMessage = 2048;

// Each number is both the index into the tests array and the first byte of that test's transaction
// id, so it must stay below the array's size of 12.
enum TestNumber : uint8_t { TEST_1 = 1, TEST_2 = 2, TEST_3 = 3, TEST_1_CHANGED = 10, TEST_HAIRPIN = 11 };

// Takes the port in host order and returns a descriptor the caller must close, or -1. The socket
// is non-blocking, so a read that finds no datagram after poll cannot hang the test.
int openPort(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        WriteLog(1, "Could not create a UDP socket: %d\n", errno);
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // Saved at once, because the logging calls may change errno.
        int error = errno;
        if (error == EADDRINUSE) {
            WriteLog(1, "Port %u for receiving UDP is in use\n", port);
        } else if (error == EADDRNOTAVAIL) {
            WriteLog(1, "Cannot assign requested address\n");
        } else {
            WriteLog(1, "Could not bind socket: %d\n", error);
        }
        WriteLog(1, "Could not bind UDP receive port\n");
        close(fd);
        return -1;
    }
    return fd;
}

// Expects ip and port in network order, unlike openPort. A failed send is only logged, since the
// main loop repeats the request at the next empty poll while its test is unanswered.
void sendRequest(int fd, uint32_t ip, uint16_t port, const uint8_t id[16], uint32_t flags) {
    uint8_t message[28];
    size_t length = BuildStunBindingRequest(id, flags, message);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    to.sin_port = port;
    ssize_t sent = sendto(fd, message, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        if (errno == EAFNOSUPPORT) {
            WriteLog(1, "err EAFNOSUPPORT in send\n");
        } else {
            WriteLog(1, "err %d in send\n", errno);
        }
    } else if (sent == 0) {
        WriteLog(1, "no data sent in send\n");
    } else if (static_cast<size_t>(sent) != length) {
        WriteLog(1, "only %d out of %d bytes sent\n", static_cast<int>(sent), static_cast<int>(length));
    }
    // Spaces the packets out: a round sends at most four requests and so spends about 40 ms here.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSendPauseMs));
}

// Reads one datagram; false when there was none or it was unusable.
bool receive(int fd, uint8_t* buffer, size_t* length, sockaddr_in* from) {
    socklen_t fromLength = sizeof *from;
    // Asks for one byte more than the limit. A longer datagram then shows up as 2049 bytes and is
    // refused, instead of passing as a message cut to 2048.
    ssize_t n = recvfrom(fd, buffer, kMaxMessage + 1, 0, reinterpret_cast<sockaddr*>(from), &fromLength);
    if (n < 0) {
        int error = errno;
        if (error == ENOTSOCK) {
            WriteLog(1, "Error fd not a socket\n");
        } else if (error == ECONNRESET || error == ECONNREFUSED) {
            WriteLog(1, "Error connection reset - host not reachable\n");
        } else if (error != EAGAIN && error != EWOULDBLOCK) {
            WriteLog(1, "Socket Error=%d\n", error);
        }
        return false;
    }
    if (n == 0) {
        WriteLog(1, "socket closed? zero len\n");
        return false;
    }
    if (static_cast<size_t>(n) > kMaxMessage) {
        WriteLog(1, "Received a message that was too large\n");
        return false;
    }
    *length = static_cast<size_t>(n);
    return true;
}

// One request's state. The id stays the same across repeats, so a late reply to an earlier send
// still counts.
struct Test {
    uint8_t id[16];
    bool answered = false;
};

}  // namespace

int ClassifyNat(const StunOutcome& o) {
    if (!o.test1) return NAT_UDP_BLOCKED;
    if (!o.behindNat) return o.test2 ? NAT_OPEN : NAT_SYMMETRIC_FIREWALL;
    if (o.test2) return NAT_FULL_CONE;
    if (o.mappingDiffers) return NAT_SYMMETRIC;
    return o.test3 ? NAT_RESTRICTED_CONE : NAT_PORT_RESTRICTED_CONE;
}

// Adds the two flags on top of the NAT kind. A failed test gives a bare -1, while blocked UDP
// still gets the no-hairpin flag because its hairpin test went unanswered.
int StunResult(int code, const StunOutcome& o) {
    if (code == NAT_TEST_FAILED) return -1;
    int result = code;
    if (!o.hairpin) result += STUN_RESULT_NO_HAIRPIN;
    if (o.portKept) result += STUN_RESULT_PORT_KEPT;
    return result;
}

// Binding normally succeeds only for an address of one of this host's interfaces, so success with
// the mapped address means that nothing translated it. Port 0 lets the system choose a free port,
// which keeps the check from failing over a busy one.
bool CStunClient::CanBindLocally(uint32_t address) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = 0;
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    close(fd);
    return bound;
}

int CStunClient::StunNatTest(const char* server, int localPort) {
    // The upper limit is 65534 because the second socket takes the next port up.
    if (!server || !*server || localPort < 0 || localPort > 65534) return -1;
    std::string host = server;
    int serverPortHost = kDefaultPort;
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        std::string portText = host.substr(colon + 1);
        host.resize(colon);
        char* end = nullptr;
        long value = strtol(portText.c_str(), &end, 10);
        // Text left after the number is refused, as in "3478x", and so is a port below 1024:
        // "host:80" gives -1.
        if (portText.empty() || *end != '\0' || value < 1024 || value > 65534) return -1;
        serverPortHost = static_cast<int>(value);
    }
    auto settings = GetEngineSettings();
    uint32_t serverIp = ResolveHostName(host.c_str());
    // A failed lookup is not the end: the test goes on with the configured fallback address.
    if (serverIp == 0) serverIp = settings->stunFallbackAddress;
    uint16_t serverPort = htons(static_cast<uint16_t>(serverPortHost));

    uint16_t port = localPort == 0 ? GetRandomPort() : static_cast<uint16_t>(localPort);
    // Socket A carries test I, its repeat to the changed address and the hairpin test; socket B
    // carries tests II and III. A reply that arrives on the other socket is ignored.
    int socketA = openPort(port);
    int socketB = socketA >= 0 ? openPort(static_cast<uint16_t>(port + 1)) : -1;
    if (socketA < 0 || socketB < 0) {
        WriteLog(1, "Some problem opening port/interface to send on\n");
        if (socketA >= 0) close(socketA);
        return -1;
    }

    Test tests[12];
    for (uint8_t number : {TEST_1, TEST_2, TEST_3, TEST_1_CHANGED, TEST_HAIRPIN}) {
        tests[number].id[0] = number;
        // Four random words fill bytes 1 to 15. The last starts at 13 and gives only three bytes,
        // 13, 14 and 15, which is why the inner loop also checks the end.
        for (int i = 1; i < 16; i += 4) {
            uint32_t r = GetRandom();
            for (int k = 0; k < 4 && i + k < 16; ++k) tests[number].id[i + k] = static_cast<uint8_t>(r >> (8 * k));
        }
    }
    StunAddress mapped, changed, mappedChanged;
    StunOutcome outcome;
    bool failed = false;
    int emptyWaits = 0;
    uint8_t buffer[kMaxMessage + 1];

    struct ChangedReply {
        int number;
        uint32_t ip;
        uint16_t port;
    };
    std::vector<ChangedReply> changedReplies;
    // Whether a reply to test II or III came from where the change it asked for sends it: test II from the
    // changed IP, test III from the server's IP and the changed port. Without a CHANGED-ADDRESS, any
    // other IP (test II) or any other port of the server (test III).
    auto changedFromRightPlace = [&](const ChangedReply& r) {
        if (r.number == TEST_2) return r.ip != serverIp && (!changed.present || r.ip == changed.ip);
        return r.ip == serverIp && r.port != serverPort && (!changed.present || r.port == changed.port);
    };
    auto settleChanged = [&](bool final) {
        // Replies are held until the changed address is known. The last call judges them without
        // it, by the looser rule above.
        if (!changed.present && !final) return;
        for (const auto& r : changedReplies) {
            if (changedFromRightPlace(r)) tests[r.number].answered = true;
        }
        changedReplies.clear();
    };

    // Which test a reply answers, checked against the transaction ids and the addresses each test
    // involves; anything else is ignored.
    auto answers = [&](const StunMessage& m, const sockaddr_in& from, bool onA) -> int {
        uint8_t number = m.id[0];
        // The range is checked first, because the number comes from the network and is used as an
        // index.
        if (number >= 12 || memcmp(m.id, tests[number].id, 16) != 0) return 0;
        uint32_t ip = from.sin_addr.s_addr;
        uint16_t fromPort = from.sin_port;
        switch (number) {
            case TEST_1:
                return onA && m.type == STUN_BINDING_RESPONSE && m.mapped.present && ip == serverIp &&
                               fromPort == serverPort
                           ? number
                           : 0;
            case TEST_1_CHANGED:
                // This request went to the changed IP but to the server's usual port, so the reply
                // must come from that pair.
                return onA && m.type == STUN_BINDING_RESPONSE && m.mapped.present && changed.present && ip == changed.ip &&
                               fromPort == serverPort
                           ? number
                           : 0;
            case TEST_2:
            case TEST_3:
                // Judged against the changed address, which test I's answer may not have brought yet.
                if (onA || m.type != STUN_BINDING_RESPONSE) return 0;
                // The limit keeps a flood of replies from growing the list. Returning 0 leaves the
                // test unanswered for now; settleChanged marks it later.
                if (changedReplies.size() < 16) changedReplies.push_back({number, ip, fromPort});
                return 0;
            case TEST_HAIRPIN:
                // The hairpin test is sent to our own mapped address, so what comes back is our
                // request itself, seen as coming from that address, and not a response.
                return onA && m.type == STUN_BINDING_REQUEST && mapped.present && ip == mapped.ip &&
                               fromPort == mapped.port
                           ? number
                           : 0;
            default: return 0;
        }
    };

    while (emptyWaits < kEmptyWaitsToEnd) {
        pollfd entries[2] = {{socketA, POLLIN, 0}, {socketB, POLLIN, 0}};
        int rc = poll(entries, 2, emptyWaits == 0 ? 0 : settings->stunWaitMs);
        if (rc < 0) {
            // An interrupted poll is repeated without counting as an empty one.
            if (errno == EINTR) continue;
            WriteLog(1, "Error %d in select\n", errno);
            failed = true;
            break;
        }
        if (rc == 0) {
            ++emptyWaits;
            if (!tests[TEST_1].answered) sendRequest(socketA, serverIp, serverPort, tests[TEST_1].id, 0);
            // Needs the changed address from test I's answer. Comparing the mapping seen from
            // there with the first one shows whether the NAT maps by destination.
            if (tests[TEST_1].answered && !tests[TEST_1_CHANGED].answered && changed.present && changed.ip != 0 &&
                serverPort != 0)
                sendRequest(socketA, changed.ip, serverPort, tests[TEST_1_CHANGED].id, 0);
            if (!tests[TEST_2].answered) sendRequest(socketB, serverIp, serverPort, tests[TEST_2].id, STUN_CHANGE_IP);
            if (!tests[TEST_3].answered)
                sendRequest(socketB, serverIp, serverPort, tests[TEST_3].id, STUN_CHANGE_PORT);
            if (tests[TEST_1].answered && !tests[TEST_HAIRPIN].answered && mapped.ip != 0 && mapped.port != 0)
                sendRequest(socketA, mapped.ip, mapped.port, tests[TEST_HAIRPIN].id, 0);
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            // An error is read as well: receive takes the pending error off the socket, which
            // would otherwise make poll return at once again and again.
            if (!(entries[k].revents & (POLLIN | POLLERR))) continue;
            size_t length = 0;
            sockaddr_in from{};
            StunMessage message;
            if (!receive(entries[k].fd, buffer, &length, &from)) continue;
            if (!ParseStunMessage(buffer, length, &message)) continue;
            int number = answers(message, from, k == 0);
            if (number == 0) continue;
            Test& test = tests[number];
            // Only the first answer counts. A duplicate can neither replace the addresses nor
            // restart the count of empty polls.
            if (number == TEST_1 && !test.answered) {
                if (message.mapped.present) mapped = message.mapped;
                if (message.changed.present) changed = message.changed;
                outcome.portKept = mapped.present && ntohs(mapped.port) == port;
                emptyWaits = 0;
            } else if (number == TEST_1_CHANGED && !test.answered) {
                mappedChanged = message.mapped;
                // If the server saw port 40001 and the changed address sees 40002, the NAT uses a
                // new mapping for each destination, which ClassifyNat calls symmetric when test II
                // also failed.
                outcome.mappingDiffers = mappedChanged.ip != mapped.ip || mappedChanged.port != mapped.port;
            }
            test.answered = true;
        }
        // Runs after both sockets are read, so a changed address learned in this pass also settles
        // replies to tests II and III that came with it or before.
        settleChanged(false);
    }
    // Must come before the answered flags are copied below, or replies still held would be lost.
    settleChanged(true);
    close(socketA);
    close(socketB);
    if (failed) return -1;

    outcome.test1 = tests[TEST_1].answered;
    outcome.test2 = tests[TEST_2].answered;
    outcome.test3 = tests[TEST_3].answered;
    outcome.hairpin = tests[TEST_HAIRPIN].answered;
    outcome.behindNat = outcome.test1 && mapped.present && !CanBindLocally(mapped.ip);
    return StunResult(ClassifyNat(outcome), outcome);
}
