/*
 * Runs a real HTTP server manager over a fake task source for each test and talks to it through
 * plain blocking sockets. The setup installs engine settings, starts the server on a port the
 * system picks and keeps that port for the connections made later. Requests are built as text,
 * sent whole, and read back either to the end of the stream or as one parsed reply.
 */
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "tests/support/TimeScale.h"

const char kPlainHex[] = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
const char kScrambledHex[] = "29854B8901A96666AD9E30D6E8D19A3FEBCC8462";

std::string HttpReply::Header(const std::string& name) const {
    // The leading line break keeps the match at the start of a header line; the name is matched
    // case-sensitively.
    const std::string key = "\r\n" + name + ": ";
    size_t at = head.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // The last header has no line break after it, so find gives npos and substr simply runs to the
    // end of head.
    return head.substr(at, head.find("\r\n", at) - at);
}

std::string Pattern(size_t n) {
    std::string data(n, '\0');
    // The i / 251 term breaks the 256-byte period of i * 7: byte 0 is 0, but byte 256 is (1792 +
    // 1) & 0xFF = 1.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

void HttpServerTest::SetUp() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/httpserverXXXXXX";
    folder = std::string(mkdtemp(tmpl)) + "/";
    EngineSettings settings;
    settings.listenBindAddress = 0;
    settings.httpReceiveTimeoutMs = 3000;
    settings.tempFolder = folder;
    // The lambda holds its own shared pointer, so the counter outlives the fixture if the settings
    // still refer to it.
    auto tick = clock;
    settings.tickCount = [tick] { return tick->load(); };
    if (getenv("HTTPSERVER_LOG"))
        settings.logSink = [](int, const std::string& text) {
            fprintf(stderr, "%lld %s",
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                            .count() %
                        100000,
                    text.c_str());
        };
    SetEngineSettings(settings);
    HexToHash(kPlainHex, hash);
    source = std::make_unique<FakeTaskSource>();
    source->downloadFolder = folder + "media/";
    source->seedFolder = folder + "seeds/";
    std::filesystem::create_directories(source->downloadFolder);
    std::filesystem::create_directories(source->seedFolder);
    mgr = std::make_unique<CHttpServerMgr>();
    // Port 0 lets the system choose, so the real number is read back after Start.
    mgr->SetPort(0);
    mgr->SetTaskSource(source.get());
    ASSERT_EQ(mgr->Start(), 0);
    port = mgr->GetPort();
    ASSERT_NE(port, 0);
}

void HttpServerTest::TearDown() {
    // The manager was given a raw pointer to the source, so it goes first.
    mgr.reset();
    source.reset();
    std::filesystem::remove_all(folder);
    ResetEngineSettings();
}

int HttpServerTest::Connect(int lastOctet) {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Bounds each recv to ten seconds, so a silent server cannot hang a test.
    timeval timeout{10, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (lastOctet != 1) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // An octet of 2 gives 0x7F000002, which is 127.0.0.2.
        local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(lastOctet));
        EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001u);
    address.sin_port = htons(port);
    EXPECT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return sock;
}

int LoopbackListener(uint16_t* port, int backlog) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001u);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    // The bind left the port at 0; this fetches the one assigned. The caller owns the returned
    // descriptor.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    listen(listener, backlog);
    *port = ntohs(address.sin_port);
    return listener;
}

std::string HttpServerTest::Get(const std::string& path, const std::string& headers) {
    // Each extra header must bring its own line break, as the final one here ends the header
    // block.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

void HttpServerTest::SendText(int sock, const std::string& text) {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a
    // SIGPIPE that kills the process.
    ASSERT_EQ(send(sock, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

std::string HttpServerTest::ReadUntilClose(int sock) {
    std::string all;
    char buffer[65536];
    for (;;) {
        ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        // Close, error and receive timeout all end the loop, and the bytes read so far are
        // returned.
        if (n <= 0) break;
        all.append(buffer, static_cast<size_t>(n));
    }
    return all;
}

std::string HttpServerTest::Exchange(const std::string& request, int lastOctet) {
    int sock = Connect(lastOctet);
    SendText(sock, request);
    std::string all = ReadUntilClose(sock);
    close(sock);
    return all;
}

HttpReply HttpServerTest::ReadReply(int sock) {
    HttpReply reply;
    std::string data;
    char c;
    while (data.size() < 8192 && data.find("\r\n\r\n") == std::string::npos) {
        // Reading single bytes stops exactly at the blank line, leaving the body in the socket.
        if (recv(sock, &c, 1, 0) != 1) return reply;
        data.push_back(c);
    }
    reply.head = data.substr(0, data.size() - 4);
    const std::string length = reply.Header("Content-Length");
    const size_t want = length.empty() ? 0 : std::stoull(length);
    char buffer[65536];
    while (reply.body.size() < want) {
        // Never asks for more than the rest of this body, so a following response on the same
        // connection stays unread.
        ssize_t n = recv(sock, buffer, std::min(sizeof buffer, want - reply.body.size()), 0);
        if (n <= 0) return reply;
        reply.body.append(buffer, static_cast<size_t>(n));
    }
    reply.complete = true;
    return reply;
}

bool HttpServerTest::ClosedWithin(int sock, int milliseconds) {
    pollfd entry{sock, POLLIN, 0};
    if (poll(&entry, 1, milliseconds) <= 0) return false;
    char c;
    // Pending data also wakes poll; peeking tells it from a close without consuming it.
    return recv(sock, &c, 1, MSG_PEEK) == 0;
}

std::string HttpServerTest::TaskPath(uint64_t length, const std::string& name) const {
    // A length of 1000 gives "/1000/", then the scrambled hash, then "/movie.ts".
    return "/" + std::to_string(length) + "/" + kScrambledHex + "/" + name;
}

bool Eventually(const std::function<bool()>& cond, int timeoutMs) {
    // Uses real time, not the virtual tick, and cond is checked at least once even with a zero
    // timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(timeoutMs));
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
