/*
 * Runs CHttpAgent against real loopback sockets and checks the requests it sends, the cache file
 * it fills and the binary records it queues. FakeOrigin plays the remote server on a thread of its
 * own and can stop at a chosen piece, which keeps a transfer half done until Release(). The
 * HttpAgentTest fixture supplies a temporary folder, a resolver for loopback names and a clock
 * that moves when a test advances it. The agent works on its own thread, so a test first waits
 * with Eventually for a state and then moves the clock or ends the request.
 */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpAgent.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

// While a test sets it, sockets connected to this port take at most 100 bytes a send and every other send
// finds them full (EAGAIN), as a socket with little room left does; 0 leaves every send alone.
static std::atomic<uint16_t> g_scarcePort{0};
// Counts the sends that matched g_scarcePort. Its parity decides which of them fail, and a test
// reads it to see that the scarce path was really taken.
static std::atomic<int> g_scarceSends{0};
// Counts the sends that pass through the replacement below, whatever their port, so a test can
// tell whether the replacement is in use at all.
static std::atomic<int> g_sendCalls{0};

// Carries the library function's own name with C linkage, so that calls to send in this program
// can bind to it. Being weak, it gives way to a strong definition linked into the same program;
// g_sendCalls then stands still and the test that depends on it skips itself.
extern "C" __attribute__((weak)) ssize_t send(int fd, const void* data, size_t length, int flags) {
    using Send = ssize_t (*)(int, const void*, size_t, int);
    // RTLD_NEXT finds the next definition after this one in the search order; calling send by name
    // here would recurse. The static makes the lookup run once, even with several threads sending.
    static const Send real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "send"));
    g_sendCalls.fetch_add(1);
    const uint16_t port = g_scarcePort.load();
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // The peer's port is compared, so the side that connected to the origin is slowed. The
    // origin's own accepted sockets have the agent's port as their peer and pass through, as does
    // a descriptor for which getpeername fails.
    if (port != 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
        // The count before the increment is tested: from 0, the first matching send fails, the
        // second takes up to 100 bytes, the third fails again. The caller therefore has to handle
        // both a refusal and a short count.
        if (g_scarceSends.fetch_add(1) % 2 == 0) {
            errno = EAGAIN;
            return -1;
        }
        length = std::min<size_t>(length, 100);
    }
    return real(fd, data, length, flags);
}

namespace {

// An origin web server on loopback. For each of up to `connections` connections it reads one request
// (head and the body of its Content-Length), then sends the pieces the responder gives for it (20 ms
// apart) and closes. Before piece holdAt (pieces.size(): before the close) it waits for Release().
class FakeOrigin {
public:
    using Responder = std::function<std::vector<std::string>(const std::string& request)>;
    // Ignores the request, so each connection gets the same pieces.
    explicit FakeOrigin(std::vector<std::string> pieces, int holdAt = -1, int connections = 1)
        : FakeOrigin([pieces](const std::string&) { return pieces; }, holdAt, connections) {}
    FakeOrigin(Responder responder, int holdAt = -1, int connections = 1)
        : m_responder(std::move(responder)), m_holdAt(holdAt) {
        // The listener exists before the thread starts, so a client can connect as soon as the
        // constructor returns, even if accept has not been reached yet.
        m_listener = LoopbackListener(&port);
        m_thread = std::thread([this, connections] {
            for (int c = 0; c < connections; ++c) {
                int client = accept(m_listener, nullptr, nullptr);
                // Taken when the destructor shuts the listener down while more connections were
                // still expected.
                if (client < 0) return;
                Serve(client);
                close(client);
            }
        });
    }
    // The order matters: Release() frees a Serve() waiting at its hold, shutdown() makes a blocked
    // accept return, and then the join can finish. The descriptor is closed last, so its number
    // cannot be reused while the thread may still accept on it. A Serve() blocked in recv is not
    // woken here; its client has to finish the request or close.
    ~FakeOrigin() {
        Release();
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
    // Answers the latest request, or an empty text until one has been read and answered by the
    // responder, so tests can poll its size.
    std::string Request() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests.empty() ? std::string() : m_requests.back();
    }
    // The count rises after the last piece and just before the socket is closed. A test that needs
    // the agent to have seen the close must wait for the agent's state as well.
    int Served() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_served;
    }
    // Stays in force: a later connection that reaches holdAt goes straight on.
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_wake.notify_all();
    }

    // In host byte order and set before the thread starts, so it is read without the lock.
    uint16_t port = 0;

private:
    void Serve(int client) {
        char buffer[4096];
        std::string received;
        // npos means that the head's end has not been seen. The full size is worked out once, from
        // the receive that completes the head.
        size_t need = std::string::npos;
        while (need == std::string::npos || received.size() < need) {
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
            const size_t end = received.find("\r\n\r\n");
            if (need == std::string::npos && end != std::string::npos) {
                const size_t at = received.find("Content-Length: ");
                // The 4 skips the blank line and the 16 the header's name, colon and space. With
                // the head's end found at 96 and a length of 21, need is 96 + 4 + 21 = 121. The
                // test against end keeps the same words inside a body from being read as a header.
                need = end + 4 +
                       (at != std::string::npos && at < end ? std::stoul(received.substr(at + 16)) : 0);
            }
        }
        const std::vector<std::string> pieces = m_responder(received);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_requests.push_back(received);
        }
        // Goes one step beyond the last piece so that a hold can also fall between the last byte
        // and the close: one piece with holdAt 1 gives a complete reply on an open connection. The
        // default of -1 matches no index.
        for (size_t i = 0; i <= pieces.size(); ++i) {
            if (static_cast<int>(i) == m_holdAt) {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [&] { return m_released; });
            }
            if (i == pieces.size()) break;
            // The agent may have closed its end already; without MSG_NOSIGNAL the signal would end
            // the whole test program. The pause after it makes it likely that the pieces arrive in
            // separate receives.
            send(client, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_served;
    }

    Responder m_responder;
    int m_holdAt;
    // Guards m_released, m_served and m_requests, which the origin's thread and the test share.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_released = false;
    int m_served = 0;
    std::vector<std::string> m_requests;
    int m_listener;
    std::thread m_thread;
};

std::string upper(std::string text) {
    // The cast is needed because toupper is undefined for the negative values that a plain char
    // can hold.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// A file that does not exist gives an empty text, so callers can poll a cache file before the
// agent has made it.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

class HttpAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/httpagent-XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
        EngineSettings settings;
        settings.tempFolder = folder;
        // The lambda keeps its own shared pointer, so the settings can go on reading the clock
        // whatever becomes of the fixture's member.
        auto tick = clock;
        settings.tickCount = [tick] { return tick->load(); };
        settings.resolver = [](const std::string& host) -> uint32_t {
            // Addresses are in network byte order. Any other name gives 0 instead of a real
            // lookup.
            return host == "link.test" || host == "127.0.0.1" ? htonl(0x7F000001u) : 0;
        };
        SetEngineSettings(settings);
        Sha1Digest("clip.mp4", 8, hash);
        // The log may be called from the agent's thread, hence the lock around reports; Reports()
        // hands out a copy under the same lock.
        agent.SetDownloadLog([this](int32_t value, int32_t code) {
            std::lock_guard<std::mutex> lock(logLock);
            reports.emplace_back(value, code);
        });
        agent.Start();
    }
    // The agent is stopped first, so that it no longer works when the settings are reset and the
    // folder is deleted. A test may have stopped it already, so Stop() has to bear a second call.
    void TearDown() override {
        agent.Stop();
        CTaskMgrInterFace::FreeInstance();
        ResetEngineSettings();
        std::string command = "rm -rf '" + folder + "'";
        (void)!system(command.c_str());
    }
    std::string Get(const std::string& path, const FakeOrigin& origin) {
        return "GET " + path + " HTTP/1.1\r\nHost: " + origin.Host() + "\r\n\r\n";
    }
    // Address and port go in network byte order, start and length as plain numbers. The linkId
    // comes back in the record of a block, which lets a test recognise its request.
    HttpAgentRequest RangeOf(const FakeOrigin& origin, uint64_t start, uint64_t length, uint32_t linkId = 7) {
        HttpAgentRequest request;
        request.address = htonl(0x7F000001u);
        request.port = htons(origin.port);
        request.linkId = linkId;
        request.start = start;
        request.length = length;
        return request;
    }
    // The next result record, waited for.
    std::vector<uint8_t> NextMsg() {
        // Has to be larger than the largest record, since a capacity that still equals the
        // buffer's size is read below as "nothing came".
        std::vector<uint8_t> buffer(70000);
        uint32_t capacity = 0;
        Eventually([&] {
            // GetMsg takes the room in through this variable and gives the record's size back
            // through it, so it is set anew for each try.
            capacity = static_cast<uint32_t>(buffer.size());
            return agent.GetMsg(buffer.data(), &capacity) == 1;
        });
        // When the wait runs out, the result is an empty vector. Callers check the size before
        // they index into a record.
        buffer.resize(capacity == buffer.size() ? 0 : capacity);
        return buffer;
    }
    // Empties the result queue, freeing the copies the records carry.
    void DrainMsgs() {
        std::vector<uint8_t> buffer(70000);
        uint32_t capacity = static_cast<uint32_t>(buffer.size());
        while (agent.GetMsg(buffer.data(), &capacity) == 1) {
            void* pointer = nullptr;
            // Byte 4 holds the record's type. The pointers lie at offsets 36 and 29, which are not
            // aligned for a pointer, so they are copied out with memcpy. For other types the
            // pointer stays null, which free accepts.
            if (buffer[4] == AgentResult::kRangeResult) memcpy(&pointer, buffer.data() + 36, sizeof pointer);
            if (buffer[4] == AgentResult::kSeed) memcpy(&pointer, buffer.data() + 29, sizeof pointer);
            free(pointer);
            capacity = static_cast<uint32_t>(buffer.size());
        }
    }
    std::vector<std::pair<int32_t, int32_t>> Reports() {
        std::lock_guard<std::mutex> lock(logLock);
        return reports;
    }

    // Milliseconds as tickCount reports them. Time stands still until a test adds to it, which is
    // what makes exact speeds and time-outs checkable.
    std::shared_ptr<std::atomic<uint32_t>> clock = std::make_shared<std::atomic<uint32_t>>(100000);
    std::string folder;
    uint8_t hash[20];
    std::mutex logLock;
    std::vector<std::pair<int32_t, int32_t>> reports;
    // Declared last and therefore destroyed first, while logLock and reports, which its log
    // callback uses, still exist.
    CHttpAgent agent;
};

// Copies the bytes because the records are packed and an offset such as 1323 is aligned for no
// wider type. A record that is too short gives a zero value instead of a read past its end.
template <class T>
T Field(const std::vector<uint8_t>& record, size_t at) {
    T value{};
    if (record.size() >= at + sizeof value) memcpy(&value, record.data() + at, sizeof value);
    return value;
}

std::string Bytes(const std::vector<uint8_t>& record, size_t at, size_t length) {
    return record.size() >= at + length
               ? std::string(reinterpret_cast<const char*>(record.data() + at), length)
               : std::string();
}

// Takes the pointer a record carries and frees it, answering the bytes.
std::string TakePointer(const std::vector<uint8_t>& record, size_t at, size_t length) {
    // Taking the pointer passes ownership to the caller, so this may be done once for a record; a
    // second call would free the same memory again. The length is trusted, so it must not exceed
    // the bytes the record's data holds.
    void* pointer = Field<void*>(record, at);
    std::string text = pointer ? std::string(static_cast<const char*>(pointer), length) : std::string();
    free(pointer);
    return text;
}

// The client speaks to the agent as to a proxy, with a whole URL in the request line. The origin
// must see just the path and the query there, with the other headers unchanged.
TEST_F(HttpAgentTest, ProxyRequestGoesToTheOriginAsAPath) {
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"});
    const std::string request = "GET http://" + origin.Host() +
                                "/v/clip.mp4?k=1 HTTP/1.1\r\nHost: " + origin.Host() +
                                "\r\nX-Player: test\r\n\r\n";
    ASSERT_EQ(agent.AddTask(request, "http://" + origin.Host() + "/v/clip.mp4?k=1", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return FileText(agent.GetCachePath(hash)) == "hello"; }));
    EXPECT_EQ(origin.Request(),
              "GET /v/clip.mp4?k=1 HTTP/1.1\r\nHost: " + origin.Host() + "\r\nX-Player: test\r\n\r\n");
    EXPECT_EQ(agent.GetFileLen(hash), 5u);
    // GetDownloadedLen goes back to 0 on completion, so tests pair it with GetFileLen to tell a
    // finished medium by its known length.
    EXPECT_EQ(agent.GetDownloadedLen(hash), 0u);  // complete
    // The file is named after the last part of the URL's path, without the query "?k=1".
    EXPECT_EQ(agent.GetCachePath(hash), folder + "vexoacc/clip.mp4");
    // A second request for a complete medium starts nothing; a small medium gives no result record.
    EXPECT_EQ(agent.AddTask(request, "http://" + origin.Host() + "/v/clip.mp4?k=1", hash, 0), 2);
    uint8_t buffer[16];
    uint32_t capacity = sizeof buffer;
    EXPECT_EQ(agent.GetMsg(buffer, &capacity), 0);
}

// A socket that takes the request a little at a time, and is full every other time, still passes the whole
// request on to the origin.
TEST_F(HttpAgentTest, RequestTakenInPiecesReachesTheOriginWhole) {
    // A send on descriptor -1 fails without touching a socket, but it still raises g_sendCalls if
    // the replacement is in place.
    const int calls = g_sendCalls.load();
    (void)!send(-1, "", 0, MSG_NOSIGNAL);
    if (g_sendCalls.load() == calls) GTEST_SKIP() << "this build's send cannot be replaced";
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"});
    // The padding makes the request longer than 1500 bytes. At 100 bytes a send it needs at least
    // sixteen successful sends, with a refusal before each, so the agent has to remember how far
    // it got.
    const std::string request =
        "GET /v/clip.mp4 HTTP/1.1\r\nHost: " + origin.Host() + "\r\nX-Pad: " + std::string(1500, 'p') + "\r\n\r\n";
    // Set before the task is added, so that the first send of the request is already refused.
    g_scarcePort.store(origin.port);
    ASSERT_EQ(agent.AddTask(request, "/v/clip.mp4", hash, 0), 1);
    const bool fetched = Eventually([&] { return FileText(agent.GetCachePath(hash)) == "hello"; });
    // Cleared as soon as the wait is over, so that later sends to the same port number are left
    // alone.
    g_scarcePort.store(0);
    agent.Stop();  // closes a connection still waiting for the rest of the request, ending the origin's wait
    EXPECT_TRUE(fetched);
    EXPECT_EQ(origin.Request(), request);
    // More than two matching sends means that the agent came back after a refusal and after a
    // short send.
    EXPECT_GT(g_scarceSends.load(), 2);
}

TEST_F(HttpAgentTest, ReplyHeadInPiecesAndMissingLength) {
    // Without a length the body runs to the connection's close.
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nCont", "ent-Type: video/mp4\r\n", "\r\nfirst ", "second"}, 4);
    ASSERT_EQ(agent.AddTask(Get("/clip.mp4", origin), "/clip.mp4", hash, 0), 1);
    // "first " and "second" are 6 bytes each. While the connection is open the total stays
    // kUnknownLength; the close then turns the 12 received bytes into the file's length.
    ASSERT_TRUE(Eventually([&] { return agent.GetDownloadedLen(hash) == 12; }));
    EXPECT_EQ(agent.GetFileLen(hash), CHttpAgent::kUnknownLength);
    origin.Release();
    ASSERT_TRUE(Eventually([&] { return agent.GetFileLen(hash) == 12; }));
    EXPECT_EQ(FileText(agent.GetCachePath(hash)), "first second");
}

TEST_F(HttpAgentTest, PageInPlaceOfTheMediumIsKeptForTheClient) {
    const std::string page = "HTTP/1.1 200 OK\r\nContent-Length: 21\r\n\r\n<?xml version=\"1.0\"?>";
    // The cut at 30 falls inside the Content-Length header, after the 17 bytes of the status line.
    // The status is 200, so the page can be recognised by its body alone, and it has to be kept
    // with its head.
    FakeOrigin origin({page.substr(0, 30), page.substr(30)});
    ASSERT_EQ(agent.AddTask(Get("/clip.mp4", origin), "/clip.mp4", hash, 0), 1);
    char reply[IHttpAgentSource::kErrorReplySize];
    ASSERT_TRUE(Eventually([&] { return agent.GetErrorMsg(hash, reply) > 0; }));
    // Asking again gives the same answer, so reading the kept reply does not use it up. The
    // returned number counts head and body together.
    EXPECT_EQ(std::string(reply, static_cast<size_t>(agent.GetErrorMsg(hash, reply))), page);
}

// Only the start of a reply tells a page from the medium: medium bytes further on may hold any text.
TEST_F(HttpAgentTest, MediumBytesThatLookLikeAPageAreStillTheMedium) {
    const std::string later = std::string(3000, 'm') + "Location<?xml App.Dispatch.response";
    // The first piece brings the head and the four bytes "moov"; the page-like words come 3000
    // bytes later in a piece of their own, where a search through each receive would find them.
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(4 + later.size()) + "\r\n\r\nmoov",
                       later});
    ASSERT_EQ(agent.AddTask(Get("/clip.mp4", origin), "/clip.mp4", hash, 0), 1);
    char reply[IHttpAgentSource::kErrorReplySize];
    // Waits for either outcome, so that a medium wrongly taken for a page fails at the next check
    // instead of after the whole waiting time.
    ASSERT_TRUE(Eventually([&] {
        return FileText(agent.GetCachePath(hash)) == "moov" + later || agent.GetErrorMsg(hash, reply) > 0;
    }));
    EXPECT_EQ(agent.GetErrorMsg(hash, reply), 0);
    EXPECT_EQ(agent.GetDownloadedLen(hash), 0u);  // complete
}

TEST_F(HttpAgentTest, ErrorReplyInPiecesIsCollectedWhole) {
    const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!";
    // The head is 45 bytes long, so the cut at 50 leaves "not h" in the first piece. The head is
    // then complete and the body is not, the state in which an early answer would be half a page.
    FakeOrigin origin({reply.substr(0, 50), reply.substr(50)}, 1);
    ASSERT_EQ(agent.AddTask(Get("/clip.mp4", origin), "/clip.mp4", hash, 0), 1);
    char text[IHttpAgentSource::kErrorReplySize];
    // The check that follows holds whether the first piece has arrived by then or not, so waiting
    // for the request is enough.
    ASSERT_TRUE(Eventually([&] { return origin.Request().size() > 0; }));
    EXPECT_LE(agent.GetErrorMsg(hash, text), 0);  // nothing half-received is handed out
    origin.Release();
    ASSERT_TRUE(Eventually([&] { return agent.GetErrorMsg(hash, text) > 0; }));
    EXPECT_EQ(std::string(text, static_cast<size_t>(agent.GetErrorMsg(hash, text))), reply);
}

TEST_F(HttpAgentTest, ChunkedReplyIsDecoded) {
    // The first chunk announces 5 bytes but is cut after "hel", so the count has to carry over to
    // the next receive. The chunks add up to 5 + 7 = 12, and the empty chunk at the end settles
    // the length without a Content-Length header.
    FakeOrigin origin(
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "lo\r\n7\r\n, world\r\n0\r\n\r\n"});
    ASSERT_EQ(agent.AddTask(Get("/clip.mp4", origin), "/clip.mp4", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return agent.GetFileLen(hash) == 12; }));
    EXPECT_EQ(FileText(agent.GetCachePath(hash)), "hello, world");
}

TEST_F(HttpAgentTest, ClosedDownloadsReconnectOnlyWhileLittleArrived) {
    struct Case {
        uint64_t announced;
        uint64_t sent;
        int connections;  // the first and the reconnections
        bool complete;
    } cases[] = {
        {1000, 10, 3, false},        // two reconnections, then given up
        {400000, 307200, 1, false},  // enough arrived: given up at once
        {1000, 1000, 1, true},       // complete: nothing more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.announced) +
                                  "\r\n\r\n" + Pattern(static_cast<size_t>(c.sent));
        // Offers four connections, one more than the most the cases expect, so a surplus
        // reconnection would be served and show up in Served().
        FakeOrigin origin({reply}, -1, 4);
        ASSERT_EQ(agent.AddTask(Get("/clip.mp4", origin), "/clip.mp4", hash, 0), 1);
        // The final state: no connection left, the last reply's figures kept.
        ASSERT_TRUE(Eventually([&] {
            // The byte counts alone could match between two attempts, so the condition also asks
            // for an empty task list and the full number of served connections.
            return agent.GetWebTaskList().empty() && agent.GetFileLen(hash) == c.announced &&
                   agent.GetDownloadedLen(hash) == (c.complete ? 0 : c.sent) &&
                   origin.Served() == c.connections;
        }));
        char reply404[16];
        EXPECT_EQ(agent.GetErrorMsg(hash, reply404), 0);
        uint8_t byte;
        // A given-up download answers no reads; a complete one keeps its body in the cache file only.
        EXPECT_EQ(agent.ReadData(hash, &byte, 1, 0), c.complete ? 0 : -1);
        // Drops what is kept under the hash, so that the next case starts a new fetch instead of
        // finding the old one. The 1 asks for the record to be erased.
        agent.TerminalSock(hash, 0, 1, 0);
    }
}


TEST_F(HttpAgentTest, WebMediaOverOneMiBAskTheLinkServerAndReportTheFile) {
    // Exactly 1 MiB still counts as small; one byte more brings both the query to the link server
    // and the result record.
    for (uint64_t length : {uint64_t{1048576}, uint64_t{1048577}}) {
        SCOPED_TRACE(length);
        // The link server: a listener whose pending connections show whether it was asked.
        uint16_t linkPort = 0;
        int link = LoopbackListener(&linkPort);
        agent.SetLinkServerUrl("http://link.test:" + std::to_string(linkPort) + "/");

        FakeOrigin origin({"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
                           Pattern(static_cast<size_t>(length))});
        const std::string url = "http://" + origin.Host() + "/v/big.mp4";
        ASSERT_EQ(agent.AddTask(Get("/v/big.mp4", origin), url, hash, 0), 1);
        ASSERT_TRUE(Eventually(
            [&] { return agent.GetFileLen(hash) == length && agent.GetDownloadedLen(hash) == 0; }));
        pollfd entry{link, POLLIN, 0};
        uint8_t buffer[2000];
        uint32_t capacity = sizeof buffer;
        if (length == 1048576) {
            EXPECT_EQ(poll(&entry, 1, 0), 0);
            EXPECT_EQ(agent.GetMsg(buffer, &capacity), 0);
        } else {
            // The query goes out from the agent's side, so its arrival is waited for. In the small
            // case above, a wait of 0 merely looks at the present moment.
            EXPECT_EQ(poll(&entry, 1, 10000), 1);
            const std::vector<uint8_t> record = NextMsg();
            ASSERT_EQ(record.size(), AgentResult::kWebMediumSize);
            // The first four bytes give the size of what follows them, hence 4 less than the whole
            // record.
            EXPECT_EQ(Field<uint32_t>(record, 0), record.size() - 4);
            EXPECT_EQ(record[4], AgentResult::kWebMedium);
            EXPECT_EQ(Field<uint32_t>(record, 6), htonl(0x7F000001u));
            EXPECT_EQ(Field<uint16_t>(record, 10), htons(origin.port));
            EXPECT_EQ(Bytes(record, 16, 20), std::string(reinterpret_cast<char*>(hash), 20));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 36)), url);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 1060)),
                      folder + "vexoacc/big.mp4");
            // The medium's total length stands at 1323 and the bytes received at 1331. They are
            // equal here because the medium is complete; a stopped one gives two different
            // numbers.
            EXPECT_EQ(Field<uint64_t>(record, 1323), length);
            EXPECT_EQ(Field<uint64_t>(record, 1331), length);
        }
        agent.TerminalSock(hash, 0, 1, 0);
        close(link);
    }
}

TEST_F(HttpAgentTest, StoppedWebMediumFromByteZeroIsReported) {
    CSpeedCounter* counter = CSpeedCounter::Instance();
    // The counter is a single instance for the whole program, so tests compare with a count taken
    // beforehand instead of expecting zero.
    const size_t before = counter->Count();
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(300)}, 1);
    ASSERT_EQ(agent.AddTask(Get("/part.mp4", origin), "/part.mp4", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return agent.GetDownloadedLen(hash) == 300; }));
    // The agent's thread hands the samples to the counter once it lets go of its records.
    ASSERT_TRUE(Eventually([&] { return counter->Count() > before; }));
    ASSERT_EQ(agent.GetWebTaskList().size(), 1u);
    EXPECT_STREQ(agent.GetWebTaskList()[0].name, "part.mp4");
    EXPECT_EQ(agent.GetWebTaskList()[0].total, 1000u);
    EXPECT_EQ(agent.GetSpeed(hash), 30u);  // 300 bytes over the ten-second window
    // Ends the fetch at 300 of 1000 bytes. It disappears from the web task list, but its speed can
    // still be asked for under the hash, as the checks below do.
    EXPECT_EQ(agent.DelTask(hash), 0);
    const std::vector<uint8_t> record = NextMsg();
    ASSERT_EQ(record.size(), AgentResult::kWebMediumSize);
    EXPECT_EQ(Field<uint64_t>(record, 1323), 1000u);
    EXPECT_EQ(Field<uint64_t>(record, 1331), 300u);
    EXPECT_TRUE(agent.GetWebTaskList().empty());
    // The engine's speed counter takes the bytes out of the window once their samples are ten seconds old.
    clock->fetch_add(9999);
    EXPECT_EQ(counter->Expire(), 0);
    EXPECT_EQ(agent.GetSpeed(hash), 30u);
    clock->fetch_add(1);
    EXPECT_GT(counter->Expire(), 0);
    EXPECT_EQ(agent.GetSpeed(hash), 0u);
}

// The table's readers ask the agent for its figures while holding the table's lock, and the pool's and
// peers' samples take that lock when they expire. So the agent must not hold its records while the counter
// runs other counts' actions, or the two threads wait on each other for ever.
namespace lockcheck {
// The action receives just the SPEEDATA, so the agent and the hash reach it through these globals.
// The test sets them before it adds the sample.
CHttpAgent* agent = nullptr;
const uint8_t* hash = nullptr;
std::atomic<int> outcome{0};  // 1: the agent's figures could be read meanwhile, 2: they could not
void ReadAgentMeanwhile(const SPEEDATA&) {
    // A thread of its own, let go of: when the read cannot go on, it waits until this action has returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> read = done->get_future();
    // The promise is shared with the thread because a read that was held up finishes after this
    // function has returned, and it must still find the promise there.
    std::thread([done] {
        agent->GetSpeed(hash);
        done->set_value();
    }).detach();
    // A free agent answers at once; two seconds without an answer count as blocked. Returning
    // after that lets the agent go on, so the test reports a failure instead of hanging.
    outcome = read.wait_for(std::chrono::seconds(2)) == std::future_status::ready ? 1 : 2;
}
}  // namespace lockcheck

TEST_F(HttpAgentTest, OtherCountsExpireWhileTheAgentHoldsNoRecords) {
    lockcheck::agent = &agent;
    lockcheck::hash = hash;
    lockcheck::outcome = 0;
    // A pool count's sample comes of age when the agent next records bytes.
    CSpeedCounter::Instance()->AddSample(nullptr, nullptr, 1, lockcheck::ReadAgentMeanwhile);
    // Brings the sample added above to exactly ten seconds, so it is due by the time the origin's
    // 300 bytes arrive and are recorded.
    clock->fetch_add(10000);
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(300)}, 1);
    ASSERT_EQ(agent.AddTask(Get("/part.mp4", origin), "/part.mp4", hash, 0), 1);
    // Either outcome ends the wait, and 0 would mean that the action did not run at all. The check
    // after it tells the two outcomes apart.
    ASSERT_TRUE(Eventually([&] { return lockcheck::outcome != 0; }));
    EXPECT_EQ(lockcheck::outcome, 1) << "the agent held its records while another count's action ran";
    agent.TerminalSock(hash, 0, 1, 0);
}

TEST_F(HttpAgentTest, AgentThatGoesAwayTakesItsSamplesAlong) {
    CSpeedCounter* counter = CSpeedCounter::Instance();
    const size_t before = counter->Count();
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(300)}, 1);
    // An agent beside the fixture's own, so that it can be destroyed in the middle of a transfer
    // while the counter and the clock live on.
    auto other = std::make_unique<CHttpAgent>();
    other->Start();
    ASSERT_EQ(other->AddTask(Get("/part.mp4", origin), "/part.mp4", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return other->GetDownloadedLen(hash) == 300; }));
    EXPECT_EQ(other->GetSpeed(hash), 30u);
    ASSERT_TRUE(Eventually([&] { return counter->Count() > before; }));
    other.reset();
    // No action is left that would reach the deleted agent when the samples come of age.
    EXPECT_EQ(counter->Count(), before);
    clock->fetch_add(10000);
    // Ten seconds on, there is nothing to expire: the samples left with their agent and were not
    // merely waiting for their time.
    EXPECT_EQ(counter->Expire(), 0);
}

// With the first fetch's 300 bytes at 0 ms, the second's 100 bytes come at 5000 ms and the last
// look is at 10000 ms. The first samples would be due then, while the second's are 5 seconds old.
// If the old bytes were taken out of the new window, the speed would no longer be 100 / 10 = 10.
TEST_F(HttpAgentTest, ReplacedWebMediumKeepsItsOwnWindow) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    FakeOrigin first({head + Pattern(300)}, 1);
    FakeOrigin second({head + Pattern(100)}, 1);
    CSpeedCounter* counter = CSpeedCounter::Instance();
    const size_t before = counter->Count();
    ASSERT_EQ(agent.AddTask(Get("/part.mp4", first), "/part.mp4", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return agent.GetDownloadedLen(hash) == 300; }));
    ASSERT_TRUE(Eventually([&] { return counter->Count() > before; }));
    // The client asks again: the unfinished fetch is dropped and a new one starts under the same hash.
    clock->fetch_add(5000);
    ASSERT_EQ(agent.AddTask(Get("/part.mp4", second), "/part.mp4", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return agent.GetDownloadedLen(hash) == 100; }));
    ASSERT_TRUE(Eventually([&] { return counter->Count() > before; }));
    EXPECT_EQ(agent.GetSpeed(hash), 10u);
    // When the dropped fetch's bytes come of age, the new window still holds its own 100 bytes.
    clock->fetch_add(5000);
    counter->Expire();
    EXPECT_EQ(agent.GetSpeed(hash), 10u);
    agent.TerminalSock(hash, 0, 1, 0);
}

TEST_F(HttpAgentTest, EndedRangeRequestSettlesItsWindowAtOnce) {
    struct Case {
        const char* name;
        bool tooSlow;  // ended by the time-out check rather than by its owner
    } cases[] = {{"ended by its owner", false}, {"too slow", true}};
    CSpeedCounter* counter = CSpeedCounter::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = counter->Count();
        const std::string head = "HTTP/1.1 206 Partial Content\r\nContent-Length: 1000\r\n\r\n";
        // The second byte is 0 or 1, so the two cases use different hashes and cannot see each
        // other's windows.
        uint8_t taskHash[20] = {6, c.tooSlow};
        uint8_t byte;
        {
            FakeOrigin origin({head + Pattern(300)}, 1);
            ASSERT_EQ(agent.agentreqblock("/m.mp4", RangeOf(origin, 0, 1000), taskHash), 1);
            ASSERT_TRUE(Eventually([&] { return agent.ReadData(taskHash, &byte, 1, 299) == 1; }));
            ASSERT_TRUE(Eventually([&] { return counter->Count() > before; }));
            EXPECT_EQ(agent.GetSpeed(taskHash), 30u);
            if (c.tooSlow) {
                // Past five seconds the rate is checked: 300 bytes over 5001 ms is less than one
                // byte per ms, far below what the time-out check accepts.
                clock->fetch_add(5001);  // 300 bytes in 5 s
            } else {
                agent.DelTask(taskHash);
            }
            std::vector<uint8_t> result;
            // Skips the record that announces the start of the range, which comes before the
            // result. An empty record ends the loop, so a result that does not come fails at the
            // size check instead of looping on.
            do {
                result = NextMsg();
            } while (!result.empty() && result[4] != AgentResult::kRangeResult);
            ASSERT_EQ(result.size(), AgentResult::kRangeResultSize);
            EXPECT_EQ(result[5], c.tooSlow ? AgentResult::kTooSlow : AgentResult::kFailed);
            free(Field<void*>(result, 36));
            // The request's samples leave the speed counter with it.
            EXPECT_TRUE(Eventually([&] { return counter->Count() == before; }));
        }
        // A later request of the same hash keeps its own window when the first one's bytes would have
        // come of age.
        clock->fetch_add(c.tooSlow ? 1000 : 6000);
        FakeOrigin origin({head + Pattern(200)}, 1);
        ASSERT_EQ(agent.agentreqblock("/m.mp4", RangeOf(origin, 0, 1000), taskHash), 1);
        ASSERT_TRUE(Eventually([&] { return agent.ReadData(taskHash, &byte, 1, 199) == 1; }));
        ASSERT_TRUE(Eventually([&] { return counter->Count() > before; }));
        clock->fetch_add(4000);
        counter->Expire();
        EXPECT_EQ(agent.GetSpeed(taskHash), 20u);
        agent.TerminalSock(taskHash, 0, 1, 0);
        DrainMsgs();
        // Puts this case's samples past the ten-second window before the next case takes its
        // starting count.
        clock->fetch_add(10000);
    }
}

TEST_F(HttpAgentTest, LinkServerNamesTheTaskOfAWebUrl) {
    const std::string taskHex = "00112233445566778899AABBCCDDEEFF00112233";
    struct Case {
        const char* name;
        bool rightKey;
        const char* result;
        bool expectRecord;
    } cases[] = {
        {"answer", true, "1", true},
        {"no task", true, "0", false},
        {"someone else's key", false, "1", false},
    };
    uint8_t agentHash[20] = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case asks about another medium, so an answer stored by an earlier case cannot
        // satisfy the GetTaskHash check of a later one.
        ++agentHash[0];
        // The responder runs on the origin's thread and uses c and taskHex by reference. This is
        // sound because link is destroyed at the end of each round, and its destructor joins the
        // thread while both still exist.
        FakeOrigin link([&](const std::string& request) -> std::vector<std::string> {
            // The 5 skips md5=" and the next 40 characters are the key in hex. An answer has to
            // repeat the key of its query to be accepted; the forty A's of the third case stand
            // for a key that was not sent.
            const size_t at = request.find("md5=\"") + 5;
            const std::string md5 = c.rightKey ? request.substr(at, 40) : std::string(40, 'A');
            const std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Acc md5=\"" + md5 +
                                    "\" result=\"" + c.result + "\" hash=\"" + taskHex +
                                    "\"><Item url=\"http://cdn.example/v.mp4\"/></Acc>";
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
            // The first 70 bytes hold the head and the beginning of the XML declaration, so the
            // key and the task hash arrive in the second piece.
            return {reply.substr(0, 70), reply.substr(70)};  // in pieces
        });
        agent.SetLinkServerUrl("http://link.test:" + std::to_string(link.port) + "/query");
        ASSERT_EQ(agent.QueryHashFromLinkServer("http://site.example/v.mp4?a=1&b=\"2\"", agentHash), 1);
        ASSERT_TRUE(Eventually([&] { return link.Served() == 1; }));

        const std::string sent = link.Request();
        const size_t at = sent.find("md5=\"") + 5;
        // The ampersand and the quotes in the asked URL must arrive escaped, or they would break
        // the XML attribute. The key is copied from the sent text here and checked by itself
        // further down.
        const std::string body = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Acc md5=\"" +
                                 sent.substr(at, 40) +
                                 "\" url=\"http://site.example/v.mp4?a=1&amp;b=&quot;2&quot;\" />\n";
        EXPECT_EQ(sent, "GET /query?opt=2 HTTP/1.1\r\nHost: link.test:" + std::to_string(link.port) +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        uint8_t key[20];
        // The key is the SHA-1 of the raw bytes of the tick at which the query was made. It can be
        // recomputed here because the clock has not moved since.
        const uint32_t tick = clock->load();
        Sha1Digest(&tick, sizeof tick, key);
        EXPECT_EQ(sent.substr(at, 40), HashToHex(key));

        uint8_t taskHash[20];
        if (c.expectRecord) {
            const std::vector<uint8_t> record = NextMsg();
            ASSERT_EQ(record.size(), AgentResult::kTaskHashSize);
            EXPECT_EQ(record[4], AgentResult::kTaskHash);
            EXPECT_EQ(upper(HashToHex(record.data() + 5)), taskHex);
            EXPECT_EQ(Bytes(record, 25, 20), std::string(reinterpret_cast<const char*>(agentHash), 20));
            EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 45), "http://cdn.example/v.mp4");
            // The answer is also kept under the medium's hash, so it can be asked for after the
            // record has left the queue.
            ASSERT_EQ(agent.GetTaskHash(agentHash, taskHash), 1);
            EXPECT_EQ(memcmp(taskHash, record.data() + 5, 20), 0);
        } else {
            // The exchange has ended (its connection is gone) without a record.
            ASSERT_TRUE(Eventually([&] { return agent.GetFileLen(key) == 0; }));
            uint8_t buffer[2000];
            uint32_t capacity = sizeof buffer;
            EXPECT_EQ(agent.GetMsg(buffer, &capacity), 0);
            EXPECT_EQ(agent.GetTaskHash(agentHash, taskHash), 0);
        }
        clock->fetch_add(1);  // the next query gets another key
    }
}

// The origin's redirect reaches the player of the local media server exactly as the origin sent it.
class HttpAgentServerTest : public HttpServerTest {};

TEST_F(HttpAgentServerTest, RedirectIsPassedThrough) {
    const std::string redirect =
        "HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/clip.mp4\r\nContent-Length: 0\r\n\r\n";
    // The cut at 20 falls right after the status line, so the agent knows of a redirect before it
    // has the Location. The player must still receive one unbroken copy.
    FakeOrigin origin({redirect.substr(0, 20), redirect.substr(20)});
    CHttpAgent agent;
    agent.Start();
    mgr->SetHttpAgent(&agent);
    const std::string response = Exchange("GET http://" + origin.Host() +
                                          "/v/clip.mp4 HTTP/1.1\r\nHost: " + origin.Host() + "\r\n\r\n");
    EXPECT_EQ(response, redirect);
    // The server holds a pointer to this agent, which is a local variable and goes away before the
    // fixture does. So the server is stopped first, then the agent.
    mgr->stop();
    agent.Stop();
}

TEST_F(HttpAgentTest, RangeRequestAbove4GiBIsSignedReadableAndReported) {
    struct Case {
        uint64_t start;
        int reqMeta;   // 1: the task cannot be set up from a seed yet, so the server sends it first
        int32_t code;  // download-log event of a complete range
    } cases[] = {{5368709120ull, 0, 23}, {0, 1, 20}};
    // 5368709120 is 5 GiB and does not fit in 32 bits, so a shortened offset would show in the
    // request, in the reads and in the result. The second case starts at byte 0, which changes the
    // event code as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        reports.clear();
        // With ReqMeta the seed travels in front of the range, and the Content-Length covers both:
        // 4 seed bytes and 10 data bytes make 14. The readable range must begin after the seed.
        const std::string head =
            c.reqMeta ? "HTTP/1.1 206 Partial Content\r\nMeta-Length: 4\r\nContent-Length: 14\r\n\r\n"
                      : "HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n\r\n";
        FakeOrigin origin({head + (c.reqMeta ? "SEED" : "") + "01234", "56789"}, 1);
        uint8_t taskHash[20] = {9, 9, 9};
        const HttpAgentRequest request = RangeOf(origin, c.start, 10);
        ASSERT_EQ(agent.agentreqblock("/data/movie.mp4", request, taskHash), 1);
        uint8_t buffer[16] = {};
        ASSERT_TRUE(Eventually([&] { return agent.ReadData(taskHash, buffer, 5, c.start) == 5; }));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "01234");
        EXPECT_EQ(agent.ReadData(taskHash, buffer, 16, c.start + 5), -1);  // not here yet
        // At start 0 the subtraction would wrap to the largest 64-bit number and would no longer
        // test the byte before the range.
        if (c.start) {
            EXPECT_EQ(agent.ReadData(taskHash, buffer, 1, c.start - 1), -1);
        }

        const std::string sent = origin.Request();
        // The 8 skips the line break, the name, the colon and the space. The date cannot be known
        // beforehand, so it is taken from the request and used below to compute the expected Auth.
        const size_t dateAt = sent.find("\r\nDate: ") + 8;
        const std::string date = sent.substr(dateAt, sent.find("\r\n", dateAt) - dateAt);
        EXPECT_EQ(date.size(), 20u) << date;  // "YYYY-MM-DD hh:mm:ss "
        // Key and Auth are computed over the path in a field of 1024 bytes filled up with zeros,
        // so the rest of the array must be cleared; 15 is the path's length.
        uint8_t field[1024] = {};
        memcpy(field, "/data/movie.mp4", 15);
        char key[6];
        MakeRequestKey(key, field);
        char auth[17];
        MakeRequestAuth(auth, field, c.start, date.c_str());
        // A Range header names the last byte and not the one after it, so ten bytes from start end
        // at start + 9.
        const std::string expected =
            "GET /data/movie.mp4 HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: "
            "ios\r\nHost: "
            "127.0.0.1:" +
            std::to_string(origin.port) + "\r\nRange: bytes=" + std::to_string(c.start) + "-" +
            std::to_string(c.start + 9) +
            "\r\nType: VexoPlayerAccRequest\r\nReqMeta: " + std::to_string(c.reqMeta) + "\r\nKey: " + key +
            "\r\nAuth: " + auth + "\r\nDate: " + date + "\r\nConnection: Keep-Alive\r\n\r\n";
        EXPECT_EQ(sent, expected);

        origin.Release();
        // The records come in a fixed order that the reads below rely on: the seed if there is
        // one, then the start of the range, then its result.
        if (c.reqMeta) {
            const std::vector<uint8_t> seed = NextMsg();
            ASSERT_EQ(seed.size(), AgentResult::kSeedSize);
            EXPECT_EQ(seed[4], AgentResult::kSeed);
            EXPECT_EQ(Bytes(seed, 5, 20), std::string(reinterpret_cast<char*>(taskHash), 20));
            EXPECT_EQ(Field<uint32_t>(seed, 25), 4u);
            EXPECT_EQ(TakePointer(seed, 29, 4), "SEED");
        }
        const std::vector<uint8_t> begins = NextMsg();
        ASSERT_EQ(begins.size(), AgentResult::kRangeBeginsSize);
        EXPECT_EQ(begins[4], AgentResult::kRangeBegins);
        EXPECT_EQ(Field<uint32_t>(begins, 5), htonl(0x7F000001u));
        EXPECT_EQ(Field<uint16_t>(begins, 9), htons(origin.port));
        const uint32_t linkId = Field<uint32_t>(begins, 11);  // the agent's own socket
        EXPECT_EQ(Bytes(begins, 15, 20), std::string(reinterpret_cast<char*>(taskHash), 20));

        const std::vector<uint8_t> result = NextMsg();
        ASSERT_EQ(result.size(), AgentResult::kRangeResultSize);
        EXPECT_EQ(result[4], AgentResult::kRangeResult);
        EXPECT_EQ(result[5], AgentResult::kComplete);
        // The result repeats the socket number from the record of the start, which lets a reader
        // match the two.
        EXPECT_EQ(Field<uint32_t>(result, 12), linkId);
        // The fields behind the pointer move with its size: with 8-byte pointers the start lies at
        // 44 and the length at 52.
        EXPECT_EQ(Field<uint64_t>(result, 36 + sizeof(void*)), c.start);
        EXPECT_EQ(Field<uint64_t>(result, 44 + sizeof(void*)), 10u);
        EXPECT_EQ(TakePointer(result, 36, 10), "0123456789");
        ASSERT_EQ(Reports().size(), 1u);
        EXPECT_EQ(Reports()[0].second, c.code);
        // The request has ended: its data went with the record.
        EXPECT_EQ(agent.ReadData(taskHash, buffer, 1, c.start), -1);
    }
}

TEST_F(HttpAgentTest, RangeRequestsEndedByTheirOwnerOrAFailure) {
    struct Case {
        const char* name;
        bool erase;  // dropped on request (a newer request for the hash) rather than closed
        uint64_t start;
        uint8_t status;
        int32_t code;
    } cases[] = {
        {"closed from byte 0", false, 0, AgentResult::kFailed, 19},
        {"closed further on", false, 4096, AgentResult::kFailed, 22},
        {"dropped from byte 0", true, 0, AgentResult::kDropped, 21},
        {"dropped further on", true, 4096, AgentResult::kDropped, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        // Three of the announced 100 bytes arrive, and the hold keeps the connection open, so the
        // request ends by the test's call and not by the origin's close.
        FakeOrigin origin({"HTTP/1.1 206 Partial Content\r\nContent-Length: 100\r\n\r\nabc"}, 1);
        uint8_t taskHash[20] = {4, 4};
        ASSERT_EQ(agent.agentreqblock("/m.mp4", RangeOf(origin, c.start, 100), taskHash), 1);
        uint8_t byte;
        // Reads the third byte, which proves that all three are in before the clock moves.
        ASSERT_TRUE(Eventually([&] { return agent.ReadData(taskHash, &byte, 1, c.start + 2) == 1; }));
        clock->fetch_add(1);
        // The third argument chooses between closing (kFailed) and dropping (kDropped). The
        // received bytes are handed over either way; the status and the event code differ, and the
        // code also depends on whether the range began at byte 0.
        agent.TerminalSock(taskHash, 0, c.erase, 0);
        std::vector<uint8_t> result;
        do {
            result = NextMsg();
        } while (!result.empty() && result[4] != AgentResult::kRangeResult);
        ASSERT_EQ(result.size(), AgentResult::kRangeResultSize);
        EXPECT_EQ(result[5], c.status);
        EXPECT_EQ(Field<uint64_t>(result, 44 + sizeof(void*)), 3u);
        EXPECT_EQ(TakePointer(result, 36, 3), "abc");
        ASSERT_EQ(Reports().size(), 1u);
        EXPECT_EQ(Reports()[0], std::make_pair(int32_t{3}, c.code));  // 3 bytes in 1 ms
    }
}

TEST_F(HttpAgentTest, RangeRequestsTooSlowAreAbandoned) {
    // Each case runs beside a request that surely fails (nothing received), whose result shows that
    // the check has run over both.
    struct Case {
        // The speed is taken in whole bytes per ms. After 5001 ms, 150030 bytes give 30 and pass,
        // while one byte less gives 29 and fails. After 8001 ms the demand is higher: 400050 bytes
        // give 50 and pass, while 392049 give 49 and fail, although 49 would have been enough
        // earlier.
        uint32_t afterConnect;  // ms the clock moves on
        size_t received;
        bool fails;
    } cases[] = {
        {5001, 150030, false},  // 30 bytes per ms
        {5001, 150029, true},   // 29
        {8001, 400050, false},  // 50
        {8001, 392049, true},   // 49
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        reports.clear();
        const std::string head = "HTTP/1.1 206 Partial Content\r\nContent-Length: 1000000\r\n\r\n";
        FakeOrigin tested({head + Pattern(c.received)}, 1);
        FakeOrigin idle({head}, 1);
        // The tested request comes first both in the order of adding and by its hash, {1} before
        // {2}. The wait below depends on the idle request's result being the last to arrive.
        uint8_t testedHash[20] = {1};
        uint8_t idleHash[20] = {2};
        ASSERT_EQ(agent.agentreqblock("/m.mp4", RangeOf(tested, 0, 1000000), testedHash), 1);
        ASSERT_EQ(agent.agentreqblock("/m.mp4", RangeOf(idle, 0, 1000000), idleHash), 1);
        uint8_t byte;
        // Reading the last byte proves that the full amount has arrived; moving the clock earlier
        // would have the speed taken from a smaller count.
        ASSERT_TRUE(Eventually([&] { return agent.ReadData(testedHash, &byte, 1, c.received - 1) == 1; }));
        ASSERT_TRUE(Eventually([&] { return idle.Request().size() > 0; }));
        clock->fetch_add(c.afterConnect);
        std::vector<std::vector<uint8_t>> results;
        ASSERT_TRUE(Eventually([&] {
            // Has room for the two kinds of record expected here. The records that announce a
            // start are taken out and ignored, and the buffer is brought back to its full size
            // after each one.
            std::vector<uint8_t> buffer(100);
            uint32_t capacity = 100;
            while (agent.GetMsg(buffer.data(), &capacity) == 1) {
                buffer.resize(capacity);
                if (buffer[4] == AgentResult::kRangeResult) results.push_back(buffer);
                buffer.resize(100);
                capacity = 100;
            }
            return !results.empty() &&
                   Bytes(results.back(), 16, 20) == std::string(reinterpret_cast<char*>(idleHash), 20);
        }));
        bool testedFailed = false;
        for (const auto& result : results) {
            EXPECT_EQ(result[5], AgentResult::kTooSlow);
            if (Bytes(result, 16, 20) == std::string(reinterpret_cast<char*>(testedHash), 20)) {
                testedFailed = true;
                EXPECT_EQ(TakePointer(result, 36, c.received), Pattern(c.received));
            } else {
                // The idle request received no data, so this merely frees whatever pointer the
                // record holds.
                EXPECT_EQ(TakePointer(result, 36, 0), "");
            }
        }
        EXPECT_EQ(testedFailed, c.fails);
        // A request that passed the check goes on and still answers reads; for one that failed,
        // the data has left with its record.
        EXPECT_EQ(agent.ReadData(testedHash, &byte, 1, 0), c.fails ? -1 : 1);
        agent.TerminalSock(testedHash, 0, 1, 0);
        DrainMsgs();
    }
}

TEST_F(HttpAgentTest, RangeRequestNotConnectedInTimeFails) {
    // A listener with a full accept queue never completes another connection.
    uint16_t listenPort = 0;
    int listener = LoopbackListener(&listenPort, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001u);
    address.sin_port = htons(listenPort);
    // Linux lets one connection wait even in the shortest queue. The filler takes that place and
    // is not accepted, so the agent's own connection stays pending.
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The filler's connect returns once its side is connected; the listener may take the last step later
    // (on a busy machine). Until the queue really holds the filler, the next connection would complete.
    pollfd queued{listener, POLLIN, 0};
    ASSERT_EQ(poll(&queued, 1, 10000), 1);

    HttpAgentRequest request;
    request.address = address.sin_addr.s_addr;
    request.port = address.sin_port;
    request.start = 4096;
    request.length = 100;
    uint8_t taskHash[20] = {5};
    ASSERT_EQ(agent.agentreqblock("/m.mp4", request, taskHash), 1);
    // Just the clock ends this request. 3501 ms without a connection are enough, sooner than the
    // 5001 ms that the tests of connected but slow requests use.
    clock->fetch_add(3501);
    const std::vector<uint8_t> result = NextMsg();
    ASSERT_EQ(result.size(), AgentResult::kRangeResultSize);
    EXPECT_EQ(result[5], AgentResult::kTooSlow);
    EXPECT_EQ(Field<void*>(result, 36), nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    // The -2 stands in the place of a speed for a connection that was not made in time; a refused
    // one reports -1 there.
    EXPECT_EQ(Reports()[0], std::make_pair(int32_t{-2}, int32_t{22}));
    close(filler);
    close(listener);
}

TEST_F(HttpAgentTest, BlockOfATaskSourceBecomesOneRecord) {
    FakeOrigin origin({"HTTP/1.1 206 Partial Content\r\nContent-Length: 6\r\n\r\nbl", "ock!"}, 1);
    const uint64_t start = 6442450944ull;  // above 4 GiB
    const HttpAgentRequest request = RangeOf(origin, start, 6, 77);
    ASSERT_EQ(agent.RequestBlock("http://src.example/files/movie.mp4", request), 1);
    // One request per block at a time.
    EXPECT_EQ(agent.RequestBlock("http://other.example/movie.mp4", request), 0);
    uint8_t blockHash[20];
    CHttpAgent::BlockHash("/movie.mp4", start, blockHash);
    // A block is known by the SHA-1 of 1032 bytes: its file name without the slash, filled up with
    // zeros to 1024 bytes, and then the start. The host and the folder have no part in it.
    uint8_t field[1032] = {};
    memcpy(field, "movie.mp4", 9);
    // Writes the start with its lowest byte first, whatever the machine's own order. 6442450944 is
    // 0x180000000 and becomes 00 00 00 80 01 00 00 00.
    for (int i = 0; i < 8; ++i) field[1024 + i] = static_cast<uint8_t>(start >> (8 * i));
    uint8_t expected[20];
    Sha1Digest(field, sizeof field, expected);
    EXPECT_EQ(memcmp(blockHash, expected, 20), 0);
    ASSERT_TRUE(Eventually([&] { return origin.Request().size() > 0; }));
    EXPECT_NE(origin.Request().find("Range: bytes=6442450944-6442450949\r\n"), std::string::npos);

    // A record is taken only by a buffer that holds it whole.
    uint8_t small[100];
    uint32_t capacity = sizeof small;
    origin.Release();
    // A length of 0 under the block's hash shows that the request has ended, so the refusal that
    // follows is due to the small buffer and not to a missing record.
    ASSERT_TRUE(Eventually([&] { return agent.GetFileLen(blockHash) == 0; }));
    EXPECT_EQ(agent.GetMsg(small, &capacity), 0);
    // A refused take leaves the capacity as it was and the record in the queue, where NextMsg then
    // finds it.
    EXPECT_EQ(capacity, sizeof small);
    const std::vector<uint8_t> record = NextMsg();
    // The record has its full size however short the block is; the real length, 6, stands at
    // offset 24.
    ASSERT_EQ(record.size(), AgentResult::kBlockHead + AgentResult::kMaxBlock);
    EXPECT_EQ(record[4], AgentResult::kBlock);
    EXPECT_EQ(record[5], 1);
    EXPECT_EQ(Field<uint16_t>(record, 10), htons(origin.port));
    EXPECT_EQ(Field<uint32_t>(record, 12), 77u);
    EXPECT_EQ(Field<uint64_t>(record, 16), start);
    EXPECT_EQ(Field<uint32_t>(record, 24), 6u);
    EXPECT_EQ(Bytes(record, AgentResult::kBlockHead, 6), "block!");
}

TEST_F(HttpAgentTest, BlockLongerThanAskedIsRefused) {
    FakeOrigin origin({"HTTP/1.1 206 Partial Content\r\nContent-Length: 70000\r\n\r\nxx"});
    // Turned away before anything is sent, so the origin's single connection is left for the
    // request that follows.
    EXPECT_EQ(agent.RequestBlock("/movie.mp4", RangeOf(origin, 0, 70000)), 0);  // more than a record holds
    ASSERT_EQ(agent.RequestBlock("/movie.mp4", RangeOf(origin, 0, 100)), 1);
    uint8_t blockHash[20];
    CHttpAgent::BlockHash("/movie.mp4", 0, blockHash);
    // Waits until the origin has sent its reply and the request is gone. An empty queue would
    // prove nothing before that.
    ASSERT_TRUE(Eventually([&] { return origin.Served() == 1 && agent.GetFileLen(blockHash) == 0; }));
    uint8_t buffer[100];
    uint32_t capacity = sizeof buffer;
    EXPECT_EQ(agent.GetMsg(buffer, &capacity), 0);
}


// The origin decides when a finished medium's connection ends (a keep-alive origin keeps it a while).
TEST_F(HttpAgentTest, CompleteMediumLeavesItsConnectionToTheOrigin) {
    // Uses a bare listener instead of FakeOrigin, because the test has to watch the accepted
    // socket itself for a close by the agent.
    uint16_t port = 0;
    int listener = LoopbackListener(&port);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(agent.AddTask("GET /clip.mp4 HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "/clip.mp4", hash, 0), 1);
    int client = accept(listener, nullptr, nullptr);
    ASSERT_GE(client, 0);
    char request[4096];
    ASSERT_GT(recv(client, request, sizeof request, 0), 0);
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello";
    ASSERT_EQ(send(client, reply.data(), reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply.size()));
    ASSERT_TRUE(Eventually([&] { return agent.GetFileLen(hash) == 5 && agent.GetDownloadedLen(hash) == 0; }));
    pollfd entry{client, POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 200), 0);  // no end of stream from the agent
    close(client);
    close(listener);
    // The origin's close leaves the complete medium as it is.
    uint8_t byte;
    ASSERT_TRUE(Eventually([&] { return agent.ReadData(hash, &byte, 1, 0) == 0; }));
    EXPECT_EQ(agent.AddTask("GET /clip.mp4 HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "/clip.mp4", hash, 0), 2);
    EXPECT_EQ(FileText(agent.GetCachePath(hash)), "hello");
}

TEST_F(HttpAgentTest, RangeRequestRefusedByTheServerFailsWithoutASpeed) {
    uint16_t port = 0;
    // The listener is opened just to obtain a free port number and closed at once, so the
    // connection is refused instead of left waiting.
    close(LoopbackListener(&port));  // a port nobody listens on
    HttpAgentRequest request;
    request.address = htonl(0x7F000001u);
    request.port = htons(port);
    request.start = 4096;
    request.length = 100;
    uint8_t taskHash[20] = {6};
    ASSERT_EQ(agent.agentreqblock("/m.mp4", request, taskHash), 1);
    const std::vector<uint8_t> result = NextMsg();
    ASSERT_EQ(result.size(), AgentResult::kRangeResultSize);
    EXPECT_EQ(result[5], AgentResult::kFailed);
    EXPECT_EQ(Field<void*>(result, 36), nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    // A refusal gives -1 in place of a speed. The 22 is the same event as for other failed ranges
    // that start beyond byte 0.
    EXPECT_EQ(Reports()[0], std::make_pair(int32_t{-1}, int32_t{22}));
}

TEST_F(HttpAgentTest, SmallerExtraLengthHeaderIsTheLength) {
    struct Case {
        const char* headers;
        uint64_t total;
    } cases[] = {
        {"Content-Length: 5\r\nX-Content-Length: 9\r\n", 5},
        {"Content-Length: 9\r\nX-Content-Length: 5\r\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        // The body is 5 bytes long in both cases, and the smaller header decides. Taking the 9
        // would leave the medium 4 bytes short when the origin closes.
        FakeOrigin origin({std::string("HTTP/1.1 200 OK\r\n") + c.headers + "\r\nhello"});
        ASSERT_EQ(agent.AddTask(Get("/clip.mp4", origin), "/clip.mp4", hash, 0), 1);
        ASSERT_TRUE(Eventually([&] { return origin.Served() == 1 && agent.GetWebTaskList().empty(); }));
        EXPECT_EQ(agent.GetFileLen(hash), c.total);
        EXPECT_EQ(agent.GetDownloadedLen(hash), 0u);  // complete
        agent.TerminalSock(hash, 0, 1, 0);
    }
}

// Two queries in one tick would share a key: each answer still reaches the medium it was asked for.
TEST_F(HttpAgentTest, LinkServerQueriesOfOneTickKeepTheirOwnAnswers) {
    // The answer is chosen by the URL in the query, so an answer given to the wrong medium shows
    // up as the wrong letter.
    auto taskOf = [](const std::string& text) {
        return text.find("a.mp4") != std::string::npos ? std::string(40, 'A') : std::string(40, 'B');
    };
    FakeOrigin link(
        [&](const std::string& request) -> std::vector<std::string> {
            const size_t at = request.find("md5=\"") + 5;
            const std::string xml = "<Acc md5=\"" + request.substr(at, 40) + "\" result=\"1\" hash=\"" +
                                    taskOf(request) + "\"><Item url=\"u\"/></Acc>";
            return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml};
        },
        -1, 2);
    agent.SetLinkServerUrl("http://link.test:" + std::to_string(link.port) + "/");
    const uint8_t mediumA[20] = {0xa};
    const uint8_t mediumB[20] = {0xb};
    ASSERT_EQ(agent.QueryHashFromLinkServer("http://site.example/a.mp4", mediumA), 1);
    ASSERT_EQ(agent.QueryHashFromLinkServer("http://site.example/b.mp4", mediumB), 1);
    // The two answers may come in either order, so each record is matched by the medium's hash at
    // offset 25, whose first byte is 0xa or 0xb.
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t> record = NextMsg();
        ASSERT_EQ(record.size(), AgentResult::kTaskHashSize);
        const bool forA = record[25] == 0xa;
        EXPECT_EQ(upper(HashToHex(record.data() + 5)), std::string(40, forA ? 'A' : 'B'));
    }
    uint8_t task[20];
    ASSERT_EQ(agent.GetTaskHash(mediumA, task), 1);
    // Forty hex digits A are twenty bytes of 0xAA, so the first byte is enough to tell the two
    // tasks apart.
    EXPECT_EQ(task[0], 0xAA);
    ASSERT_EQ(agent.GetTaskHash(mediumB, task), 1);
    EXPECT_EQ(task[0], 0xBB);
}

// Header names have no case: a medium whose origin writes its length in lower case completes while the
// origin keeps the connection.
TEST_F(HttpAgentTest, LengthHeaderInAnyCaseCompletesTheMedium) {
    for (const char* name : {"Content-Length", "Content-length", "content-length"}) {
        SCOPED_TRACE(name);
        // The hold after the single piece keeps the connection open. The medium can then be
        // completed by its length alone and not by the origin's close, which would hide a header
        // that was not recognised.
        FakeOrigin origin({std::string("HTTP/1.1 200 OK\r\n") + name + ": 5\r\n\r\nhello"}, 1);
        ASSERT_EQ(agent.AddTask(Get("/clip.mp4", origin), "/clip.mp4", hash, 0), 1);
        EXPECT_TRUE(Eventually(
            [&] { return agent.GetFileLen(hash) == 5 && agent.GetDownloadedLen(hash) == 0; }));
        origin.Release();
        agent.TerminalSock(hash, 0, 1, 0);
    }
}
