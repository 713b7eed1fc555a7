#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/p2p/httpserver/FakeTaskSource.h"

class CHttpServerMgr;

// The plain task hash of the tests and its scrambled form as links carry it.
extern const char kPlainHex[];
extern const char kScrambledHex[];

struct HttpReply {
    std::string head;  // status line and headers, without the blank line
    std::string body;
    bool complete = false;  // the whole announced body arrived
    std::string Status() const { return head.substr(0, head.find("\r\n")); }
    std::string Header(const std::string& name) const;
};

// A running local media server on a free port (all interfaces) over a fake task source.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A connection to the server from 127.0.0.1, or from another local address (127.0.0.N).
    int Connect(int lastOctet = 1);
    // "GET PATH HTTP/1.1\r\n" + headers + "\r\n".
    static std::string Get(const std::string& path, const std::string& headers = "");
    // Sends the request on a new connection and reads everything until the server closes.
    std::string Exchange(const std::string& request, int lastOctet = 1);
    // Reads one response (head and the body of its Content-Length).
    static HttpReply ReadReply(int sock);
    static std::string ReadUntilClose(int sock);
    static void SendText(int sock, const std::string& text);
    // Whether the server closed the connection (read gives 0) within the time.
    static bool ClosedWithin(int sock, int milliseconds);
    std::string TaskPath(uint64_t length, const std::string& name = "movie.ts") const;

    // The engine tick (virtual).
    std::shared_ptr<std::atomic<uint32_t>> clock = std::make_shared<std::atomic<uint32_t>>(1000);
    uint8_t hash[20];
    std::unique_ptr<FakeTaskSource> source;
    std::unique_ptr<CHttpServerMgr> mgr;
    uint16_t port = 0;
    std::string folder;
};

// A loopback listener on a free port (its number in *port), for origins a test drives by hand.
int LoopbackListener(uint16_t* port, int backlog = 4);

// Polls cond every few milliseconds for at most timeoutMs.
bool Eventually(const std::function<bool()>& cond, int timeoutMs = 10000);

// Bytes 0..n-1 with a pattern that shows misplaced bytes.
std::string Pattern(size_t n);
