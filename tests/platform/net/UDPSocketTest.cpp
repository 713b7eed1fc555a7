/*
 * Sends real datagrams between sockets on the loopback network and checks who hears them, for
 * broadcast, multicast and connected sockets. Receivers bind to port 0 and the tests read the
 * chosen port back, so no fixed port is needed. Handlers append to vectors owned by the test while
 * runUntil waits for a condition. To show that a datagram was not delivered, a test waits for a
 * later or parallel one that must arrive and then checks the counts.
 */
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/UDPSocket.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

struct Received {
    std::string text, host;
    std::uint16_t port = 0;
};

class UDPSocketTest : public KesuTest {
protected:
    // The handler keeps a reference to `into`, so the vector must outlive the socket; the tests
    // declare it first, which destroys it last. Port 0 asks the system for a free port, and
    // passing that port again puts a second socket on it.
    std::shared_ptr<UDPSocket> receiver(std::uint16_t port, std::vector<Received>& into) {
        auto socket = UDPSocket::create();
        std::string error;
        EXPECT_TRUE(socket->bindToPort(port, "0.0.0.0", &error)) << error;
        socket->setReceiveHandler([&into](const Data& d, const std::string& host, std::uint16_t p) {
            into.push_back({d.toString(), host, p});
        });
        EXPECT_TRUE(socket->beginReceiving(&error)) << error;
        return socket;
    }
};

TEST_F(UDPSocketTest, BroadcastReachesEverySocketOnThePort) {
    std::vector<Received> first, second;
    auto a = receiver(0, first);
    std::uint16_t port = a->localPort();
    auto b = receiver(port, second);
    auto sender = UDPSocket::create();
    // Binding the sender first gives it a known port, which is later compared with the port the
    // receiver reports.
    ASSERT_TRUE(sender->bindToPort(0, "127.0.0.1"));
    std::string error;
    EXPECT_FALSE(sender->sendTo(Data::fromString("x"), "127.255.255.255", port, &error))
        << "needs SO_BROADCAST";
    ASSERT_TRUE(sender->enableBroadcast(true, &error)) << error;
    ASSERT_TRUE(sender->sendTo(Data::fromString("hello"), "127.255.255.255", port, &error)) << error;
    EXPECT_TRUE(runUntil([&] { return !first.empty() && !second.empty(); }));
    // Exactly one datagram also shows that the refused "x" was never sent.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "hello");
    EXPECT_EQ(first[0].port, sender->localPort());
    EXPECT_EQ(second.at(0).text, "hello");
}

TEST_F(UDPSocketTest, MulticastGroupMembersReceiveOverLoopback) {
    std::vector<Received> got, notMember;
    auto member = receiver(0, got);
    std::uint16_t port = member->localPort();
    auto outsider = receiver(port, notMember);
    std::string error;
    ASSERT_TRUE(member->joinMulticastGroup("239.255.77.1", "127.0.0.1", &error)) << error;
    EXPECT_FALSE(member->joinMulticastGroup("10.0.0.1", "127.0.0.1", &error));

    auto sender = UDPSocket::create();
    ASSERT_TRUE(sender->setMulticastInterface("127.0.0.1", &error)) << error;
    ASSERT_TRUE(sender->setMulticastTTL(0, &error)) << error;  // never leaves this host
    // Sender and members are on the same host, so without loopback of its own multicast nothing
    // would arrive.
    ASSERT_TRUE(sender->setMulticastLoop(true, &error)) << error;
    ASSERT_TRUE(sender->sendTo(Data::fromString("group"), "239.255.77.1", port, &error)) << error;
    EXPECT_TRUE(runUntil([&] { return !got.empty(); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "group");

    // Only members receive; after leaving, the old member hears nothing while another member still does.
    std::vector<Received> witnessGot;
    auto witness = receiver(port, witnessGot);
    ASSERT_TRUE(witness->joinMulticastGroup("239.255.77.1", "127.0.0.1", &error)) << error;
    ASSERT_TRUE(member->leaveMulticastGroup("239.255.77.1", "127.0.0.1", &error)) << error;
    ASSERT_TRUE(sender->sendTo(Data::fromString("again"), "239.255.77.1", port, &error));
    EXPECT_TRUE(runUntil([&] { return !witnessGot.empty(); }));
    // The witness has its copy by now, so one that was also meant for the old member would be
    // waiting. Running the pending work gives it the chance to show up before the count is
    // checked.
    RunLoop::current().runPending();
    EXPECT_EQ(witnessGot.at(0).text, "again");
    EXPECT_EQ(got.size(), 1u);
    EXPECT_TRUE(notMember.empty());
}

TEST_F(UDPSocketTest, ConnectedSocketTalksToItsPeerOnly) {
    std::vector<Received> fromPeer, stranger;
    auto a = receiver(0, fromPeer);
    auto b = UDPSocket::create();
    ASSERT_TRUE(b->bindToPort(0, "127.0.0.1"));
    // Connecting comes before any datagram is sent, so the peer filter is in place when "noise"
    // arrives from another port.
    ASSERT_TRUE(a->connectToHost("127.0.0.1", b->localPort()));
    ASSERT_TRUE(b->sendTo(Data::fromString("ping"), "127.0.0.1", a->localPort()));
    auto other = UDPSocket::create();
    ASSERT_TRUE(other->sendTo(Data::fromString("noise"), "127.0.0.1", a->localPort()));
    // This is sent after "noise", so once "ping2" is in, a count of two means that the stranger's
    // datagram was dropped and is not merely late.
    ASSERT_TRUE(b->sendTo(Data::fromString("ping2"), "127.0.0.1", a->localPort()));
    EXPECT_TRUE(runUntil([&] { return fromPeer.size() >= 2; }));
    ASSERT_EQ(fromPeer.size(), 2u);
    EXPECT_EQ(fromPeer[0].text, "ping");
    EXPECT_EQ(fromPeer[1].text, "ping2");

    std::vector<Received> back;
    b->setReceiveHandler([&](const Data& d, const std::string&, std::uint16_t) {
        back.push_back({d.toString(), "", 0});
    });
    ASSERT_TRUE(b->beginReceiving());
    ASSERT_TRUE(a->send(Data::fromString("pong")));
    EXPECT_TRUE(runUntil([&] { return !back.empty(); }));
    EXPECT_EQ(back.at(0).text, "pong");

    a->close();
    std::string error;
    // After close() a send must fail with a message, and the local port reads as 0 again.
    EXPECT_FALSE(a->send(Data::fromString("late"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(a->localPort(), 0);
}

TEST(NetworkInterfacesTest, ListsLoopbackAndPrimaryIsNeverLoopback) {
    auto all = NetworkInterfaces::all();
    bool loopback = false;
    for (auto& entry : all)
        if (entry.isLoopback && entry.ipv4Address == "127.0.0.1") loopback = true;
    EXPECT_TRUE(loopback);
    EXPECT_FALSE(NetworkInterfaces::primary().isLoopback);
}

}  // namespace
