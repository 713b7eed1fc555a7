// Two transport stacks in two processes: this test's stack opens links to a peer process (its own
// dispatch stack, which echoes every message back over the link it came in on) over TCP with each
// protocol, and over reliable UDP through a relay that loses, duplicates and reorders datagrams. The
// handshake and messages travel out through one stack's dispatchers and back through the other's, and
// come back byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "tests/p2p/transport/LossyRelay.h"
#include "tests/p2p/transport/TransportTestSupport.h"

extern char** environ;

namespace {

// The peer process with a pipe to its standard input (closing it ends the peer) and its announced ports.
class PeerProcess {
public:
    bool Start() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(KESU_TRANSPORT_PEER), nullptr};
        int rc = posix_spawn(&m_pid, KESU_TRANSPORT_PEER, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
        if (rc != 0) return false;
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_stdout, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[128];
            ssize_t n = read(m_stdout, buffer, sizeof buffer);
            if (n <= 0) return false;
            line.append(buffer, static_cast<size_t>(n));
        }
        unsigned tcp = 0, udp = 0;
        if (sscanf(line.c_str(), "PORTS %u %u", &tcp, &udp) != 2) return false;
        tcpPort = htons(static_cast<uint16_t>(tcp));
        udpPort = htons(static_cast<uint16_t>(udp));
        return true;
    }
    // Asks the peer to end and waits for it; answers its exit status (-1 when it had to be killed).
    int Stop() {
        if (m_stdin >= 0) close(m_stdin);
        m_stdin = -1;
        if (m_pid <= 0) return -1;
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return -1;
    }
    ~PeerProcess() {
        Stop();
        if (m_stdout >= 0) close(m_stdout);
    }

    uint16_t tcpPort = 0, udpPort = 0;  // network order

private:
    pid_t m_pid = -1;
    int m_stdin = -1, m_stdout = -1;
};

class TwoStackTest : public DispatchStackTest {
protected:
    PeerProcess peer;

    void SetUp() override {
        DispatchStackTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(peer.Start());
    }
    void TearDown() override {
        EXPECT_EQ(peer.Stop(), 0) << "the peer ends cleanly";
        DispatchStackTest::TearDown();
    }
    static std::vector<std::string> Script(const std::string& hello, int pieces) {
        std::vector<std::string> script = {hello, Message(2, ""), std::string("\0\0\0\0", 4),
                                           Message(5, Bytes(40, 3))};
        for (int i = 0; i < pieces; ++i)
            script.push_back(Message(7, Bytes(16384 + 8, 50 + static_cast<uint32_t>(i))));
        script.push_back(Message(4, "\0\0\0\x09"));
        return script;
    }
    // The link comes up (message 30), the script goes out and comes back as it was sent.
    void RoundTrip(const _KEY& key, const std::string& hello, int pieces, int seconds) {
        const std::string connected("\0\0\0\2\x1E\0", 6);
        ASSERT_TRUE(PumpUntil([&] { return !received[key].empty(); }, seconds));
        ASSERT_EQ(received[key][0], connected) << "link up: message 30";
        received[key].clear();
        std::vector<std::string> script = Script(hello, pieces);
        for (const auto& m : script) ASSERT_GT(Send(key, m), 0);
        ASSERT_TRUE(PumpUntil([&] { return received[key].size() >= script.size(); }, seconds));
        EXPECT_EQ(received[key], script);
        EXPECT_EQ(mgr->PhaseHandshake(key), 1);
        EXPECT_EQ(mgr->CloseSock(key), 1);
    }
};

TEST_F(TwoStackTest, TcpLinksOfEveryProtocol) {
    const std::string vexoHello = Handshake(std::string("VEXO protocol\0\0\0\0\0\0", 19));
    struct Case {
        const char* name;
        int type;
        std::string hello;
    };
    const Case cases[] = {
        {"plain BitTorrent wire", DISPATCH_BT, Handshake("BitTorrent protocol")},
        {"own frames", DISPATCH_VEXO, vexoHello},
        {"own protocol in HTTP POST", DISPATCH_VEXO_HTTP, vexoHello},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int out = mgr->CreateSock(LINK_TCP, Loopback(), peer.tcpPort);
        ASSERT_GE(out, 0);
        _KEY key = MakeKey(Loopback(), peer.tcpPort, out);
        ASSERT_EQ(mgr->AddTcpSock(c.type, key), 1);
        EXPECT_EQ(mgr->AddTcpSock(c.type, key), 0) << "a key registers once";
        RoundTrip(key, c.hello, 8, 30);
        received.clear();
    }
}

TEST_F(TwoStackTest, ReliableUdpThroughALossyRelay) {
    int udp = mgr->CreateListenSock(LINK_TUDP, 0);
    ASSERT_GE(udp, 0);
    ASSERT_EQ(mgr->AddListenSock(udp), 1);
    LossyRelay relay(LocalPort(udp), peer.udpPort, 16);
    _KEY key = MakeKey(Loopback(), relay.PortFacingA(), udp);
    uint8_t hash[20], peerId[20];
    memset(hash, 0x5A, 20);
    memcpy(peerId, "-XX0000-000000000002", 20);
    ASSERT_EQ(mgr->AddTudpSock(DISPATCH_BT, key, 1, hash, peerId), 1);
    RoundTrip(key, Handshake("BitTorrent protocol"), 6, 90);
    EXPECT_GT(relay.dropped.load() + relay.duplicated.load() + relay.reordered.load(), 0);
}

}  // namespace
