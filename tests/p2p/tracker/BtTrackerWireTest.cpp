/*
 * Checks the tracker client's wire code in two ways: on handmade URLs, packets and replies with
 * known answers, and in conversation with a real opentracker process on loopback. The handmade
 * cases need no network and cover refusals as well as good input. For the live cases the fixture
 * writes a list holding the test hash, starts the tracker as a child process on a free port and
 * stops it afterwards. Each live test first waits until the hash is accepted, then announces two
 * peers in turn and looks for the first one's port in the second one's reply.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p2p/net/tracker/BtTrackerWire.h"

namespace {

const uint8_t kHash[20] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x01, 0x23,
                           0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x10, 0x20, 0x30, 0x40};
// Twenty characters, the length of a peer id; the array's closing zero is not part of it.
const uint8_t kPeerId[] = "VEXO0021ABCD0123ABCD";

// Only borrows the string's bytes, so the string must outlive the use of the pointer.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Takes host order and yields the six bytes of a compact entry in network order: 0x7F000002 and
// 7000 become 7F 00 00 02 1B 58.
std::string Compact(uint32_t a, uint16_t port) {
    std::string out(6, '\0');
    uint32_t address = htonl(a);
    uint16_t p = htons(port);
    memcpy(out.data(), &address, 4);
    memcpy(out.data() + 4, &p, 2);
    return out;
}

TEST(BtTrackerUrlTest, HostPortAndPath) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"http://127.0.0.1:6969/announce", true, "127.0.0.1", 6969, "/announce"},
        {"http://tracker.test", true, "tracker.test", 80, "/"},
        {"udp://127.0.0.1:6969", true, "127.0.0.1", 6969, "/"},
        {"http://t.test:81/a?passkey=x", true, "t.test", 81, "/a?passkey=x"},
        {"http://t.test:0/", false, "", 0, ""},
        {"http://t.test:70000/", false, "", 0, ""},
        {"ftp://t.test/", false, "", 0, ""},
        {"http://:80/", false, "", 0, ""},
    };
    // Besides plain addresses, the table covers the defaults (port 80 and path "/"), a query kept
    // as part of the path, and refusals: port 0, a port beyond 16 bits, another scheme and an
    // empty host. After a refusal the fields are not looked at.
    for (const Case& c : cases) {
        BtTrackerUrl url;
        ASSERT_EQ(ParseBtTrackerUrl(c.url, &url), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
    }
}

TEST(BtTrackerUrlTest, AnnounceTextCarriesHostAndPortAndAppendsToAQuery) {
    BtTrackerUrl url;
    ASSERT_TRUE(ParseBtTrackerUrl("http://t.test:8080/ann?key=1", &url));
    std::string text = BuildHttpAnnounce(url, kHash, kPeerId, 4567);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and further headers may follow. The hash mixes both kinds of byte: 0x12 is escaped as %12,
    // while 0x34, 0x56 and 0x78 go out as the letters 4Vx. As the path already has a query, the
    // parameters are joined with "&".
    EXPECT_EQ(
        text.rfind("GET /ann?key=1&info_hash=%124Vx%9A%BC%DE%F0%01%23Eg%89%AB%CD%EF%10%200%40&peer_id="
                   "VEXO0021ABCD0123ABCD&port=4567&natmapped=1&uploaded=0&downloaded=0&left=1024&numwant=200&"
                   "compact=1&no_peer_id=1&event=started HTTP/1.1\r\nHost: t.test:8080\r\n",
                   0),
        0u);
    EXPECT_EQ(text.find("gzip"), std::string::npos);
    EXPECT_NE(text.find("Connection: close\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST(BtTrackerReplyTest, CompactPeersAreReadWholeAndSkipEmptyAndOwnEntries) {
    // Appending a C string stops at its first zero, so one stray byte follows the two entries: 2 *
    // 6 + 1 = 13, the length passed below.
    std::string body = Compact(0x7F000002, 7000) + Compact(0x7F000003, 7001) + "\x7F\x00\x00";
    std::vector<BtTrackerPeer> peers;
    ReadCompactPeers(U(body), 13, &peers);
    EXPECT_EQ(peers.size(), 2u);
    peers.clear();
    ReadCompactPeers(U(body), 5, &peers);
    EXPECT_TRUE(peers.empty());
    peers.clear();
    // One entry without an address, one without a port, and one equal to the caller's own address
    // and port, which are handed over in network order like the entries themselves.
    std::string odd = Compact(0, 7000) + Compact(0x7F000002, 0) + Compact(0x7F000004, 9000);
    ReadCompactPeers(U(odd), odd.size(), &peers, htonl(0x7F000004), htons(9000));
    EXPECT_TRUE(peers.empty());
}

TEST(BtTrackerReplyTest, AnnounceBodies) {
    std::string peers = Compact(0x7F000002, 7000);
    struct Case {
        std::string body;
        bool ok;
        size_t peerCount;
        const char* failure;
        int64_t interval;
    } cases[] = {
        {"d8:intervali1800e12:min intervali60e5:peers6:" + peers + "6:peers618:" + std::string(18, 'x') + "e",
         true, 1, "", 1800},
        {"d14:failure reason12:unregisterede", true, 0, "unregistered", 0},
        {"d8:intervali900ee", true, 0, "", 900},
        {"d5:peersld2:ip9:127.0.0.24:porti7000eed2:ip4:host4:porti1eeee", true, 1, "", 0},
        {"d5:peers99:" + peers + "e", false, 0, "", 0},  // a length past the bytes present
        {"d8:intervali1800e", false, 0, "", 0},          // no end
        {"l8:intervale", false, 0, "", 0},
        {std::string(40, 'l'), false, 0, "", 0},
    };
    // A refusal by the tracker still parses as a good body, with its reason in failure. The 18
    // bytes under "peers6" add nothing to the count, and of the two peers in list form only the
    // one with a numeric address is kept. A missing interval reads as 0.
    for (const Case& c : cases) {
        BtAnnounceReply reply;
        ASSERT_EQ(ParseAnnounceBody(U(c.body), c.body.size(), &reply), c.ok) << c.body;
        if (!c.ok) continue;
        EXPECT_EQ(reply.peers.size(), c.peerCount) << c.body;
        EXPECT_EQ(reply.failure, c.failure);
        EXPECT_EQ(reply.interval, c.interval);
    }
}

TEST(BtTrackerReplyTest, HttpReplyIsReadWholeHoweverItArrives) {
    std::string body = "d8:intervali1800e5:peers6:" + Compact(0x7F000002, 7000) + "e";
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        bool closeAtEnd;
        HttpReplyReader::State end;
    } cases[] = {
        {"length in three reads",
         {"HTTP/1.1 200 OK\r\nContent-Le",
          "ngth: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 5), body.substr(5)},
         false,
         HttpReplyReader::kDone},
        {"chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" + body.substr(0, 5) + "\r\n",
          "1c\r\n" + body.substr(5) + "\r\n0\r\n\r\n"},
         false,
         HttpReplyReader::kDone},
        {"until close", {"HTTP/1.0 200 OK\r\n\r\n" + body}, true, HttpReplyReader::kDone},
        {"cut short",
         {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n" + body},
         true,
         HttpReplyReader::kError},
        {"not http", {"SSH-2.0\r\n\r\n"}, false, HttpReplyReader::kError},
    };
    // Guards the chunk sizes written by hand above: 5 and hexadecimal 1c, which is 28, add up to
    // 33. A body of another length would need a new second size.
    ASSERT_EQ(body.size(), 33u);
    for (const Case& c : cases) {
        HttpReplyReader reader;
        HttpReplyReader::State state = HttpReplyReader::kNeedMore;
        for (const std::string& read : c.reads) state = reader.Add(U(read), read.size());
        // Without a length or chunks, only the end of the connection completes the body; with 99
        // bytes promised and 33 received, the same end is an error.
        if (c.closeAtEnd) state = reader.Close();
        ASSERT_EQ(state, c.end) << c.name;
        if (state != HttpReplyReader::kDone) continue;
        EXPECT_EQ(reader.status(), 200);
        EXPECT_EQ(reader.body(), body) << c.name;
    }
}

TEST(BtTrackerReplyTest, UdpPacketsAndReplies) {
    uint8_t connect[BT_UDP_CONNECT_LENGTH];
    BuildUdpConnect(connect, 0x01020304);
    const uint8_t protocol[] = {0x00, 0x00, 0x04, 0x17, 0x27, 0x10, 0x19, 0x80, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(connect, protocol, 12), 0);
    uint32_t tx = 0x01020304;
    uint8_t reply[16] = {0, 0, 0, 0};
    // The transaction id is copied in memory order on both sides; it only has to come back
    // unchanged, so its byte order does not matter.
    memcpy(reply + 4, &tx, 4);
    memcpy(reply + 8, "CONNID!!", 8);
    uint8_t id[8];
    EXPECT_TRUE(ParseUdpConnectReply(reply, 16, tx, id));
    EXPECT_EQ(memcmp(id, "CONNID!!", 8), 0);
    EXPECT_FALSE(ParseUdpConnectReply(reply, 16, tx + 1, id));
    EXPECT_FALSE(ParseUdpConnectReply(reply, 15, tx, id));

    uint8_t announce[BT_UDP_ANNOUNCE_LENGTH];
    BuildUdpAnnounce(announce, id, tx, kHash, kPeerId, 0x1234);
    // The action is a four-byte number at offset 8, high byte first, so its value 1 (announce)
    // shows in byte 11.
    EXPECT_EQ(announce[11], 1);
    EXPECT_EQ(memcmp(announce + 16, kHash, 20), 0);
    EXPECT_EQ(announce[67], 0x64);
    EXPECT_EQ(announce[92], 0xFF);
    // The port is given in host order and written high byte first.
    EXPECT_EQ(announce[96], 0x12);
    EXPECT_EQ(announce[97], 0x34);

    // A 20-byte head with action 1, the transaction id and the interval in bytes 8 to 11, then two
    // six-byte peers and one stray byte that must not count as a third.
    std::string ok(20, '\0');
    ok[3] = 1;
    memcpy(ok.data() + 4, &tx, 4);
    ok[11] = 60;
    ok += Compact(0x7F000002, 7000) + Compact(0x7F000003, 7001) + "\x01";
    BtAnnounceReply parsed;
    ASSERT_TRUE(ParseUdpAnnounceReply(U(ok), ok.size(), tx, &parsed));
    EXPECT_EQ(parsed.peers.size(), 2u);
    EXPECT_EQ(parsed.interval, 60);
    EXPECT_FALSE(ParseUdpAnnounceReply(U(ok), ok.size(), tx + 1, &parsed));
    EXPECT_FALSE(ParseUdpAnnounceReply(U(ok), 19, tx, &parsed));
    std::string error(8, '\0');
    error[3] = 3;
    memcpy(error.data() + 4, &tx, 4);
    error += "denied";
    BtAnnounceReply failed;
    // Unlike an HTTP body with a failure reason, a UDP error packet (action 3) makes the parser
    // return false, yet the text after the first eight bytes is still filled in.
    EXPECT_FALSE(ParseUdpAnnounceReply(U(error), error.size(), tx, &failed));
    EXPECT_EQ(failed.failure, "denied");
}

// Against a real tracker on loopback: a second announcer learns the first.
class OpenTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/opentracker", X_OK) != 0) GTEST_SKIP() << "opentracker is not installed";
        char pattern[] = "/tmp/opentracker-XXXXXX";
        // mkdtemp writes the final name into the array, which is why it is not a pointer to a
        // literal, and creates the folder for its owner alone.
        folder = mkdtemp(pattern);
        // The tracker may give up its rights before it reads the list.
        chmod(folder.c_str(), 0755);
        std::string whitelist = folder + "/whitelist";
        FILE* file = fopen(whitelist.c_str(), "w");
        for (uint8_t b : kHash) fprintf(file, "%02x", b);
        fprintf(file, "\n");
        // Closing flushes the list to disk before the fork, so the tracker finds it complete.
        fclose(file);
        port = FreePort();
        pid = fork();
        if (pid == 0) {
            std::string p = std::to_string(port);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl("/usr/bin/opentracker", "opentracker", "-i", "127.0.0.1", "-p", p.c_str(), "-P", p.c_str(),
                  "-w", whitelist.c_str(), static_cast<char*>(nullptr));
            // Reached only if exec fails. It ends the child at once, so that no second copy of the
            // test program runs on from here.
            _exit(127);
        }
        // Wait (bounded) until it listens.
        for (int i = 0; i < 200; ++i) {
            // Up to 200 tries 10 ms apart, about two seconds of waiting. The probe is TCP; the
            // same port number is given to the tracker for UDP.
            int fd = Connect();
            if (fd >= 0) {
                close(fd);
                return;
            }
            usleep(10000);
        }
        FAIL() << "opentracker did not start";
    }
    // The tracker reads its list of allowed hashes on a thread of its own: wait (bounded) for it.
    void AwaitWhitelist() {
        std::string lastFailure;
        BtTrackerUrl url;
        ASSERT_TRUE(ParseBtTrackerUrl("http://127.0.0.1:" + std::to_string(port) + "/announce", &url));
        for (int i = 0; i < 100; ++i) {
            // The probe registers a peer of its own on port 7009, a port neither test looks for,
            // so it cannot make them pass by itself.
            BtAnnounceReply reply =
                HttpAnnounce(reinterpret_cast<const uint8_t*>("-AA0001-000000000009"), 7009);
            if (reply.failure.empty()) return;
            lastFailure = reply.failure;
            usleep(20000);
        }
        FAIL() << "the tracker never took the hash: " << lastFailure;
    }
    void TearDown() override {
        // Runs after a skipped set-up too, when pid is still -1; kill with -1 would signal every
        // process the user may signal. Waiting after the signal reaps the child.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!folder.empty()) std::system(("rm -rf " + folder).c_str());
    }
    // Binding to port 0 lets the system choose, and getsockname tells which port it chose. The
    // socket is closed again so that the tracker can bind that number.
    static uint16_t FreePort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }
    // The caller owns the returned descriptor; on failure it is closed here and -1 comes back.
    int Connect() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    BtAnnounceReply HttpAnnounce(const uint8_t peerId[20], uint16_t listenPort) {
        BtTrackerUrl url;
        EXPECT_TRUE(ParseBtTrackerUrl("http://127.0.0.1:" + std::to_string(port) + "/announce", &url));
        std::string text = BuildHttpAnnounce(url, kHash, peerId, listenPort);
        int fd = Connect();
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        HttpReplyReader reader;
        uint8_t buffer[4096];
        // Ends when the reader has a whole reply or an error, after 100 reads, or when two seconds
        // pass in silence; in that last case the state is still kNeedMore and the check below
        // fails.
        for (int i = 0; i < 100 && reader.state() == HttpReplyReader::kNeedMore; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) break;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                reader.Close();
            } else {
                reader.Add(buffer, static_cast<size_t>(n));
            }
        }
        close(fd);
        EXPECT_EQ(reader.state(), HttpReplyReader::kDone);
        BtAnnounceReply reply;
        // A refused hash passes this check, and its reason goes back in the reply, which is what
        // AwaitWhitelist polls for.
        EXPECT_TRUE(ParseAnnounceBody(U(reader.body()), reader.body().size(), &reply)) << reader.body();
        return reply;
    }
    // Two round trips: the connection id from the first reply has to be carried in the announce.
    // Connecting the UDP socket lets send and recv work without an address and limits what arrives
    // to the tracker's port.
    BtAnnounceReply UdpAnnounce(const uint8_t peerId[20], uint16_t listenPort) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        uint32_t tx = 0xA1B2C3D4u + listenPort;
        uint8_t packet[BT_UDP_ANNOUNCE_LENGTH];
        BuildUdpConnect(packet, tx);
        send(fd, packet, BT_UDP_CONNECT_LENGTH, 0);
        uint8_t reply[2048];
        pollfd p{fd, POLLIN, 0};
        EXPECT_GT(poll(&p, 1, 2000), 0);
        ssize_t n = recv(fd, reply, sizeof reply, 0);
        uint8_t id[8];
        // The sign is tested first, since a failed recv gives -1, which would turn into a huge
        // size.
        EXPECT_TRUE(n > 0 && ParseUdpConnectReply(reply, static_cast<size_t>(n), tx, id));
        BuildUdpAnnounce(packet, id, tx, kHash, peerId, listenPort);
        send(fd, packet, sizeof packet, 0);
        EXPECT_GT(poll(&p, 1, 2000), 0);
        n = recv(fd, reply, sizeof reply, 0);
        BtAnnounceReply parsed;
        EXPECT_TRUE(n > 0 && ParseUdpAnnounceReply(reply, static_cast<size_t>(n), tx, &parsed));
        close(fd);
        return parsed;
    }

    std::string folder;
    uint16_t port = 0;
    pid_t pid = -1;
};

TEST_F(OpenTrackerTest, HttpAnnounceLearnsTheOtherPeer) {
    AwaitWhitelist();
    // This reply is dropped; the call only makes port 7001 known. The order matters, as the second
    // announcer can learn only of peers already registered.
    HttpAnnounce(reinterpret_cast<const uint8_t*>("-AA0001-000000000001"), 7001);
    BtAnnounceReply reply = HttpAnnounce(kPeerId, 7002);
    EXPECT_TRUE(reply.failure.empty());
    EXPECT_GT(reply.interval, 0);
    bool found = false;
    for (const BtTrackerPeer& peer : reply.peers) found |= ntohs(peer.port) == 7001;
    EXPECT_TRUE(found);
}

TEST_F(OpenTrackerTest, UdpAnnounceLearnsTheOtherPeer) {
    // The wait goes over HTTP here too; both protocols are served by the same process with the
    // same list.
    AwaitWhitelist();
    UdpAnnounce(reinterpret_cast<const uint8_t*>("-AA0001-000000000001"), 7011);
    BtAnnounceReply reply = UdpAnnounce(kPeerId, 7012);
    bool found = false;
    for (const BtTrackerPeer& peer : reply.peers) found |= ntohs(peer.port) == 7011;
    EXPECT_TRUE(found);
}

}  // namespace
