#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "p2p/net/thread/SockThread.h"
#include "p2p/net/thread/TcpSock.h"
#include "p2p/net/thread/ThreadMgr.h"
#include "p2p/net/thread/TudpService.h"
#include "tests/p2p/net/NetTestSupport.h"

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

std::string Pattern(size_t offset, size_t length) {
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>((offset + i) * 131 % 251);
    return s;
}

class SocketTest : public NetTest {
protected:
    CNetworkInterface* net = nullptr;
    EventLog log;

    void SetUp() override {
        NetTest::SetUp();
        net = CNetworkInterface::Instance();
        net->Start();
    }
    void TearDown() override {
        net->Stop();
        NetTest::TearDown();
    }

    // An engine listening socket on 127.0.0.1; its port in network order.
    int Listen(uint16_t* port) {
        int fd = net->CreateTcpListenSock(0);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(net->AddListenSock(fd), 1);
        *port = LocalPort(fd);
        return fd;
    }
    // A raw client connected to the engine's listener and the engine's link id for it.
    int RawClient(uint16_t port, int* engineId) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = Endpoint(Loopback(), port);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        uint16_t local = LocalPort(fd);
        EXPECT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>& es) {
            for (const auto& e : es) {
                if (e.event == 1 && e.port == local) {
                    *engineId = e.id;
                    return true;
                }
            }
            return false;
        }));
        return fd;
    }
};

TEST_F(SocketTest, LinksSpreadOverThreadsOf63AndAThreadRestarts) {
    uint16_t port;
    int listener = Listen(&port);
    constexpr int kLinks = 200;
    std::vector<int> outgoing;
    for (int i = 0; i < kLinks; ++i) {
        int fd = net->CreateTcpSock(Loopback(), port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(net->AddSock(fd), 1);
        outgoing.push_back(fd);
        // A few connects at a time keep the backlog of 5 from overflowing.
        if (i % 4 == 3 || i == kLinks - 1) {
            ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>& es) {
                int accepted = 0, connected = 0;
                for (const auto& e : es) {
                    accepted += e.event == 1;
                    connected += e.event == 0;
                }
                return accepted == i + 1 && connected == i + 1;
            })) << i;
        }
    }
    CThreadMgr* mgr = CThreadMgr::Instance();
    // 1 listener + 200 outgoing + 200 accepted sockets: six full threads and one with the rest. The accepted
    // event comes before its socket joins a thread, so the last one may still be on its way.
    ASSERT_TRUE(Eventually([&] { return mgr->ThreadCount() == 7 && mgr->SockCountOfThread(6) == 401 - 6 * 63; }));
    for (int t = 0; t < 6; ++t) EXPECT_EQ(mgr->SockCountOfThread(t), 63) << t;
    EXPECT_EQ(mgr->SockCountOfThread(6), 401 - 6 * 63);
    EXPECT_EQ(mgr->ThreadOf(listener), 0);

    // Every link carries data to its peer.
    std::vector<int> accepted;
    for (const auto& e : log.events) {
        if (e.event == 1) accepted.push_back(e.id);
    }
    std::map<uint16_t, int> acceptedByPort;
    for (const auto& e : log.events) {
        if (e.event == 1) acceptedByPort[e.port] = e.id;
    }
    for (int i = 0; i < kLinks; i += 37) {
        std::string text = "link " + std::to_string(i);
        ASSERT_EQ(net->SendData(outgoing[static_cast<size_t>(i)], text.data(), static_cast<int>(text.size())),
                  static_cast<int>(text.size()));
        int peer = acceptedByPort[LocalPort(outgoing[static_cast<size_t>(i)])];
        ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.DataOf(peer) == text; }));
    }

    // Close every socket of the last thread: it stops; the next socket starts it again.
    std::vector<int> all = outgoing;
    all.insert(all.end(), accepted.begin(), accepted.end());
    for (int fd : all) {
        if (mgr->ThreadOf(fd) == 6) {
            ASSERT_EQ(net->CloseSock(fd), 1);
        }
    }
    ASSERT_TRUE(Eventually([&] { return mgr->IsThreadStopped(6); }));
    EXPECT_EQ(mgr->SockCountOfThread(6), 0);
    EXPECT_EQ(mgr->ThreadStartCount(6), 1);
    int udp = net->CreateUdpSock(Loopback(), htons(9), 0);
    ASSERT_EQ(net->AddSock(udp), 1);
    EXPECT_EQ(mgr->ThreadOf(udp), 6);
    EXPECT_FALSE(mgr->IsThreadStopped(6));
    EXPECT_EQ(mgr->ThreadStartCount(6), 2);
    EXPECT_EQ(mgr->ThreadCount(), 7);
}

TEST_F(SocketTest, NoThreadBeyondTheLimit) {
    CThreadMgr mgr(2);
    std::vector<int> fds;
    for (int i = 0; i < 2 * 63; ++i) {
        int fd = mgr.CreateUdpSock(Loopback(), htons(9), 0);
        ASSERT_EQ(mgr.AddSock(fd), 1) << i;
        fds.push_back(fd);
    }
    int extra = mgr.CreateUdpSock(Loopback(), htons(9), 0);
    EXPECT_EQ(mgr.AddSock(extra), 0);
    EXPECT_EQ(mgr.ThreadCount(), 2);
    // A listening socket is not bound by the limit.
    int listen = mgr.CreateTcpListenSock(0);
    EXPECT_EQ(mgr.AddListenSock(listen), 1);
    EXPECT_EQ(mgr.ThreadCount(), 3);
    // A thread with room takes the next socket again.
    ASSERT_EQ(mgr.CloseSock(fds[5]), 1);
    ASSERT_TRUE(Eventually([&] { return mgr.SockCountOfThread(0) == 62; }));
    EXPECT_EQ(mgr.AddSock(extra), 1);
    EXPECT_EQ(mgr.ThreadOf(extra), 0);
}

TEST_F(SocketTest, AcceptedLinkNoThreadTakesIsGivenUpAndKeptUntilClosed) {
    CThreadMgr mgr(1);
    int listener = mgr.CreateTcpListenSock(0);
    ASSERT_EQ(mgr.AddListenSock(listener), 1);
    for (int i = 1; i < 63; ++i) ASSERT_EQ(mgr.AddSock(mgr.CreateUdpSock(Loopback(), htons(9), 1)), 1) << i;
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = Endpoint(Loopback(), LocalPort(listener));
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    int id = -1;
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>& es) {
        for (const auto& e : es) {
            if (e.event == 3) id = e.id;
        }
        return id >= 0;
    }));
    EXPECT_EQ(log.Count(id, 1), 1);  // accepted first, then given up
    EXPECT_EQ(mgr.ThreadOf(id), -1);
    // The descriptor stays reserved for the link until its consumer closes it.
    EXPECT_EQ(mgr.SockCount(), 64u);
    EXPECT_EQ(mgr.CloseSock(id), 1);
    EXPECT_EQ(mgr.SockCount(), 63u);
    char byte;
    ASSERT_TRUE(WaitReadable(client));
    EXPECT_EQ(recv(client, &byte, 1, 0), 0);
    close(client);
}

// A manager that, once it has handed an accepted socket to a thread, lets that thread read the peer's first
// bytes before the accept goes on: the widest opening for a data event to overtake the accepted event.
class ReadFirstMgr : public CThreadMgr {
public:
    using CThreadMgr::CThreadMgr;
    int AddSock(int descriptor) override {
        if (!armed) return CThreadMgr::AddSock(descriptor);
        size_t queued = CFragmentPool::Instance()->Size();
        int taken = CThreadMgr::AddSock(descriptor);
        if (taken) dataRead = Eventually([&] { return CFragmentPool::Instance()->Size() > queued; });
        done.store(true);
        return taken;
    }
    bool armed = false;  // set once the test's own sockets are added
    std::atomic<bool> done{false};
    bool dataRead = false;
};

TEST_F(SocketTest, AcceptedEventComesBeforeTheLinksDataWhenAnotherThreadReadsIt) {
    ReadFirstMgr mgr(2);
    int listener = mgr.CreateTcpListenSock(0);
    ASSERT_EQ(mgr.AddListenSock(listener), 1);
    // The listener's thread is full, so the accepted socket goes to a second thread that polls it at once.
    for (int i = 1; i < 63; ++i) ASSERT_EQ(mgr.AddSock(mgr.CreateUdpSock(Loopback(), htons(9), 1)), 1) << i;
    ASSERT_EQ(CFragmentPool::Instance()->Size(), 0u);
    mgr.armed = true;
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = Endpoint(Loopback(), LocalPort(listener));
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(send(client, "hello", 5, 0), 5);
    ASSERT_TRUE(Eventually([&] { return mgr.done.load(); }));
    ASSERT_TRUE(mgr.dataRead);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>& es) { return es.size() >= 2; }));
    int id = log.events[0].id;
    EXPECT_EQ(mgr.ThreadOf(id), 1);
    // The consumer registers a link at its accepted event and drops data of links it does not know: the
    // peer's first bytes must come after it.
    std::vector<int> kinds;
    for (const auto& e : log.events) {
        if (e.id == id) kinds.push_back(e.event);
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 2}));
    EXPECT_EQ(log.DataOf(id), "hello");
    close(client);
}

TEST_F(SocketTest, PendingBytesDrainInOrderWithoutAnotherSend) {
    uint16_t port;
    int server = ListeningTcpSocket(&port);
    int link = net->CreateTcpSock(Loopback(), port);
    ASSERT_EQ(net->AddSock(link), 1);
    ASSERT_TRUE(WaitReadable(server));
    int reader = accept(server, nullptr, nullptr);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(link, 0) == 1; }));

    // Far more than the system buffers take: the rest waits in the link's pending buffer.
    std::string first = Pattern(0, 3 << 20), second = Pattern(3 << 20, 1 << 20);
    ASSERT_EQ(net->SendData(link, first.data(), static_cast<int>(first.size())), static_cast<int>(first.size()));
    ASSERT_EQ(net->SendData(link, second.data(), static_cast<int>(second.size())), static_cast<int>(second.size()));

    // A reader that takes small bites, waiting for each.
    std::string got;
    std::vector<char> chunk(8192);
    size_t total = first.size() + second.size();
    while (got.size() < total) {
        ASSERT_TRUE(WaitReadable(reader)) << got.size();
        ssize_t n = recv(reader, chunk.data(), chunk.size(), 0);
        ASSERT_GT(n, 0);
        got.append(chunk.data(), static_cast<size_t>(n));
    }
    EXPECT_TRUE(got == first + second);
    close(reader);
    close(server);
}

TEST_F(SocketTest, PeerCloseGivesOneDisconnectedEventAfterItsData) {
    uint16_t port;
    Listen(&port);
    int id = -1;
    int client = RawClient(port, &id);
    ASSERT_EQ(send(client, "hello", 5, 0), 5);
    close(client);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(id, 3) == 1; }));
    EXPECT_EQ(log.DataOf(id), "hello");
    // Events of the link come in order: accepted, data, disconnected.
    std::vector<int> kinds;
    for (const auto& e : log.events) {
        if (e.id == id) kinds.push_back(e.event);
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3}));
    // The given-up link stays inert until closed: no second event.
    Advance(3000);
    log.Drain(150);
    EXPECT_EQ(log.Count(id, 3), 1);
    EXPECT_EQ(net->CloseSock(id), 1);
    EXPECT_EQ(net->SendData(id, "x", 1), -1);
}

TEST_F(SocketTest, EngineLinksTalkBothWays) {
    uint16_t port;
    Listen(&port);
    int out = net->CreateTcpSock(Loopback(), port);
    ASSERT_EQ(net->AddSock(out), 1);
    int in = -1;
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>& es) {
        for (const auto& e : es) {
            if (e.event == 1) in = e.id;
        }
        return in >= 0 && log.Count(out, 0) == 1;
    }));
    ASSERT_EQ(net->SendData(out, "ping", 4), 4);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.DataOf(in) == "ping"; }));
    ASSERT_EQ(net->SendData(in, "pong", 4), 4);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.DataOf(out) == "pong"; }));
    // Closing one side gives the other side up.
    ASSERT_EQ(net->CloseSock(out), 1);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(in, 3) == 1; }));
    EXPECT_EQ(log.Count(out, 3), 0);
}

// An outgoing socket whose connect completes inside the call, as a non-blocking connect may.
class AtOnceTcpSock : public CTcpSock {
public:
    using CTcpSock::CTcpSock;

protected:
    int StartConnect() override {
        int fd = Descriptor();
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        int rc = CTcpSock::StartConnect();
        fcntl(fd, F_SETFL, flags);
        return rc;
    }
};

TEST_F(SocketTest, AConnectThatCompletesAtOnceIsReportedAndCarriesData) {
    uint16_t port;
    int server = ListeningTcpSocket(&port);
    auto* sock = new AtOnceTcpSock(Loopback(), port);
    int id = sock->Descriptor();
    CThread thread;
    ASSERT_EQ(thread.AppendSock(sock), 0);
    EXPECT_FALSE(sock->IsConnecting());
    // The poll waits for a connect only while one is under way, so nothing later would report this link up.
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(id, 0) == 1; }));
    int reader = accept(server, nullptr, nullptr);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(sock->SendData("ping", 4), 4);
    char buffer[8];
    ASSERT_TRUE(WaitReadable(reader));
    ASSERT_EQ(recv(reader, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    ASSERT_EQ(send(reader, "pong", 4, 0), 4);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.DataOf(id) == "pong"; }));
    EXPECT_EQ(log.Count(id, 0), 1);
    close(reader);
    close(server);
}

TEST_F(SocketTest, ConnectFailures) {
    // Refused later: a disconnected event.
    uint16_t port;
    int placeholder = ListeningTcpSocket(&port);
    close(placeholder);
    int refused = net->CreateTcpSock(Loopback(), port);
    ASSERT_EQ(net->AddSock(refused), 1);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(refused, 3) == 1; }));
    EXPECT_EQ(log.Count(refused, 0), 0);

    // Refused at once: AddSock fails and the socket stays known until closed.
    int bad = net->CreateTcpSock(htonl(INADDR_BROADCAST), htons(80));
    ASSERT_GE(bad, 0);
    size_t before = CThreadMgr::Instance()->SockCount();
    EXPECT_EQ(net->AddSock(bad), 0);
    EXPECT_EQ(CThreadMgr::Instance()->SockCount(), before);
    EXPECT_EQ(net->CloseSock(bad), 1);
    EXPECT_EQ(net->CloseSock(bad), 0);
    EXPECT_EQ(CThreadMgr::Instance()->SockCount(), before - 1);
}

TEST_F(SocketTest, ClosingDeletesAtOnceOrOnTheThreadsNextPass) {
    int idle = net->CreateUdpSock(Loopback(), htons(9), 0);
    ASSERT_TRUE(IsOpen(idle));
    EXPECT_EQ(net->CloseSock(idle), 1);
    EXPECT_FALSE(IsOpen(idle));

    int live = net->CreateUdpSock(Loopback(), htons(9), 0);
    ASSERT_EQ(net->AddSock(live), 1);
    EXPECT_EQ(net->CloseSock(live), 1);
    ASSERT_TRUE(Eventually([&] { return CThreadMgr::Instance()->SockCountOfThread(0) == 0; }));
    EXPECT_FALSE(IsOpen(live));
    EXPECT_EQ(net->AddSock(live), 0);
    EXPECT_EQ(net->SendData(live, "x", 1), -1);
}

TEST_F(SocketTest, IdleLinksAreGivenUpOnTheVirtualClock) {
    uint16_t port;
    Listen(&port);
    int tcp = -1;
    int client = RawClient(port, &tcp);
    uint16_t peerPort;
    int peer = BoundUdpSocket(&peerPort);
    int udp = net->CreateUdpSock(Loopback(), peerPort, 0);
    int tudp = net->CreateUdpSock(Loopback(), peerPort, 1);
    ASSERT_EQ(net->AddSock(udp), 1);
    ASSERT_EQ(net->AddSock(tudp), 1);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(udp, 0) == 1; }));
    EXPECT_EQ(log.Count(tudp, 0), 0);  // reliable UDP reports its own link events

    Advance(60001);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(udp, 3) == 1; }));
    EXPECT_EQ(log.Count(tcp, 3), 0);
    Advance(60000);
    // A given-up link that nobody closes is reported again each idle period.
    ASSERT_TRUE(log.WaitUntil(
        [&](const std::vector<LinkEvent>&) { return log.Count(tcp, 3) == 1 && log.Count(udp, 3) == 2; }))
        << log.Count(tcp, 3) << " " << log.Count(udp, 3) << " " << log.Count(tudp, 3);
    log.Drain(100);
    EXPECT_EQ(log.Count(tcp, 3), 1);
    EXPECT_EQ(log.Count(udp, 3), 2);
    EXPECT_EQ(log.Count(tudp, 3), 0);
    close(client);
    close(peer);
}

TEST_F(SocketTest, UdpLinkWithAFixedPeerIgnoresOtherSenders) {
    uint16_t peerPort, strangerPort;
    int peer = BoundUdpSocket(&peerPort);
    int stranger = BoundUdpSocket(&strangerPort);
    int link = net->CreateUdpSock(Loopback(), peerPort, 0);
    ASSERT_EQ(net->AddSock(link), 1);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(link, 0) == 1; }));
    ASSERT_EQ(net->SendData(link, "ping", 4), 4);
    ASSERT_TRUE(WaitReadable(peer));
    sockaddr_in from{};
    socklen_t length = sizeof from;
    char buffer[16];
    ASSERT_EQ(recvfrom(peer, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), 4);

    sendto(stranger, "foreign", 7, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sendto(stranger, "", 0, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sendto(peer, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.DataOf(link) == "pong"; }));
    EXPECT_EQ(log.Count(link, 3), 0);
    // An empty datagram from the peer itself gives the link up.
    sendto(peer, "", 0, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(link, 3) == 1; }));
    close(peer);
    close(stranger);
}

TEST_F(SocketTest, InvalidDescriptorGivesItsLinkUpAndTheThreadGoesOn) {
    uint16_t peerPort;
    int peer = BoundUdpSocket(&peerPort);
    int broken = net->CreateUdpSock(Loopback(), peerPort, 0);
    int healthy = net->CreateUdpSock(Loopback(), peerPort, 0);
    ASSERT_EQ(net->AddSock(broken), 1);
    ASSERT_EQ(net->AddSock(healthy), 1);
    ASSERT_EQ(CThreadMgr::Instance()->ThreadOf(broken), CThreadMgr::Instance()->ThreadOf(healthy));
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(healthy, 0) == 1; }));

    // Closed behind the engine's back: the poll calls the descriptor invalid. Nothing opens a descriptor
    // until the engine has dropped the socket, so its own close later cannot hit a reused number.
    close(broken);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.Count(broken, 3) == 1; }));
    ASSERT_EQ(net->SendData(healthy, "ping", 4), 4);
    ASSERT_TRUE(WaitReadable(peer));
    sockaddr_in from{};
    socklen_t length = sizeof from;
    char buffer[16];
    ASSERT_EQ(recvfrom(peer, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), 4);
    sendto(peer, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.DataOf(healthy) == "pong"; }));
    log.Drain(100);
    EXPECT_EQ(log.Count(broken, 3), 1);
    ASSERT_EQ(net->CloseSock(broken), 1);
    ASSERT_TRUE(Eventually([&] { return CThreadMgr::Instance()->SockCountOfThread(0) == 1; }));
    close(peer);
}

class RecordingTudp : public ITudpManager {
public:
    int Start() override { return 0; }
    int Stop() override { return 0; }
    void OnRecv(uint32_t ip, uint16_t port, int32_t id, const char* data, int32_t length) override {
        std::lock_guard<std::mutex> guard(lock);
        received.push_back({ip, port, id, 2, std::string(data, static_cast<size_t>(length))});
    }
    std::mutex lock;
    std::vector<LinkEvent> received;
};

TEST_F(SocketTest, ListeningUdpSocketsPostOrHandOverDatagrams) {
    RecordingTudp* tudp = nullptr;
    CTudpInterface::SetFactory([&tudp] {
        auto made = std::make_unique<RecordingTudp>();
        tudp = made.get();
        return made;
    });
    // Made here, before any datagram, so that the poll thread only uses it.
    ASSERT_NE(CTudpInterface::Instance(), nullptr);
    int plain = net->CreateUdpListenSock(0, 0);
    int reliable = net->CreateUdpListenSock(0, 1);
    ASSERT_EQ(net->AddSock(plain), 1);
    ASSERT_EQ(net->AddSock(reliable), 1);
    uint16_t senderPort;
    int sender = BoundUdpSocket(&senderPort);
    sockaddr_in toPlain = Endpoint(Loopback(), LocalPort(plain));
    sockaddr_in toReliable = Endpoint(Loopback(), LocalPort(reliable));
    sendto(sender, "one", 3, 0, reinterpret_cast<sockaddr*>(&toPlain), sizeof toPlain);
    sendto(sender, "", 0, 0, reinterpret_cast<sockaddr*>(&toPlain), sizeof toPlain);  // changes nothing
    sendto(sender, "two", 3, 0, reinterpret_cast<sockaddr*>(&toPlain), sizeof toPlain);
    sendto(sender, "rudp", 4, 0, reinterpret_cast<sockaddr*>(&toReliable), sizeof toReliable);
    ASSERT_TRUE(log.WaitUntil([&](const std::vector<LinkEvent>&) { return log.DataOf(plain) == "onetwo"; }));
    for (const auto& e : log.events) {
        if (e.id == plain) {
            EXPECT_EQ(e.port, senderPort);
            EXPECT_EQ(e.ip, Loopback());
        }
    }
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(tudp->lock);
        return tudp->received.size() == 1;
    }));
    EXPECT_EQ(tudp->received[0].data, "rudp");
    EXPECT_EQ(tudp->received[0].id, reliable);
    EXPECT_EQ(tudp->received[0].port, senderPort);
    EXPECT_EQ(log.DataOf(reliable), "");
    close(sender);
    net->Stop();
    CNetworkInterface::FreeInstance();
    CTudpInterface::SetFactory(nullptr);
}

TEST(FragmentPoolTest, OversizedEventStaysQueuedAndCanBeDropped) {
    CFragmentPool pool;
    std::string big(100, 'b');
    pool.Push(1, 2, 3, 2, big.data(), 100);
    pool.Push(1, 2, 3, 3, nullptr, 0);
    char buffer[64];
    fragment f;
    f.data = buffer;
    int32_t capacity = sizeof buffer;
    EXPECT_EQ(pool.Pop(&f, &capacity), 0);
    EXPECT_EQ(capacity, 100);
    EXPECT_EQ(pool.Size(), 2u);
    // With a larger buffer it comes out whole.
    std::vector<char> larger(static_cast<size_t>(capacity));
    f.data = larger.data();
    ASSERT_EQ(pool.Pop(&f, &capacity), 1);
    EXPECT_EQ(std::string(f.data, static_cast<size_t>(f.length)), big);
    EXPECT_EQ(f.id, 3);
    // A consumer that cannot grow its buffer drops the event instead of wedging the queue.
    pool.Push(1, 2, 3, 2, big.data(), 100);
    pool.Push(1, 2, 4, 3, nullptr, 0);
    f.data = buffer;
    capacity = sizeof buffer;
    ASSERT_EQ(pool.Pop(&f, &capacity), 1);  // the disconnected event of link 3 first
    EXPECT_EQ(f.event, 3);
    capacity = sizeof buffer;
    EXPECT_EQ(pool.Pop(&f, &capacity), 0);
    EXPECT_EQ(pool.Discard(), 1);
    capacity = sizeof buffer;
    ASSERT_EQ(pool.Pop(&f, &capacity), 1);
    EXPECT_EQ(f.id, 4);
    capacity = sizeof buffer;
    EXPECT_EQ(pool.Pop(&f, &capacity), 0);
    EXPECT_EQ(capacity, static_cast<int32_t>(sizeof buffer));  // empty: capacity untouched
    EXPECT_EQ(pool.Wait(1), 0);
}

}  // namespace
