#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/MD5Checksum.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

namespace {

std::string Md5Upper(const std::string& text) {
    char digest[33];
    GetBufferMd5(digest, text.data(), static_cast<unsigned>(text.size()));
    std::string upper(digest);
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string StatusOf(const std::string& response) { return response.substr(0, response.find("\r\n")); }

}  // namespace

class RequestTest : public HttpServerTest {
protected:
    void SetUp() override {
        HttpServerTest::SetUp();
        data = Pattern(1000);
        source->AddTask(hash, data, true, true);
    }
    std::string data;
};

TEST_F(RequestTest, TaskUrlGrammar) {
    // What the task handler logs for each request: its refusals say why the file length was refused.
    std::vector<std::string> logged;
    std::mutex logLock;
    EngineSettings settings = *GetEngineSettings();
    settings.logSink = [&](int, const std::string& text) {
        std::lock_guard<std::mutex> guard(logLock);
        if (text.find("ProcessHttpReq return") != std::string::npos) logged.push_back(text);
    };
    SetEngineSettings(settings);
    const char* refused = "-ProcessHttpReq: ProcessHttpReq return\n";
    const char* zeroLength = "-ProcessHttpReq: ProcessHttpReq return filelen is 0\n";

    const std::string link = "/1000/" + std::string(kScrambledHex);
    struct Case {
        std::string path;
        std::string status;   // empty: closed without a reply
        const char* logTail;  // the end of the refusal's log line; null for none
    } cases[] = {
        {"/0/" + std::string(kScrambledHex) + "/a.ts", "HTTP/1.1 404 Not Found", zeroLength},
        {"/000/" + std::string(kScrambledHex) + "/a.ts", "HTTP/1.1 404 Not Found", zeroLength},
        {"/1000/" + std::string(kScrambledHex).substr(1) + "/a.ts", "", nullptr},  // 39: not a task URL
        {"/1000/" + std::string(kScrambledHex) + "0/a.ts", "", nullptr},           // 41 characters
        // Not hexadecimal.
        {"/1000/" + std::string(kScrambledHex).substr(1) + "Z/a.ts", "HTTP/1.1 404 Not Found", refused},
        {"/x/" + std::string(kScrambledHex) + "/a.ts", "HTTP/1.1 404 Not Found", refused},  // no number
        {link + "/", "HTTP/1.1 404 Not Found", refused},                                    // empty name
        {link + "/a.ts?", "HTTP/1.1 404 Not Found", refused},                               // "?" only
        {link + "/?tag=1", "HTTP/1.1 404 Not Found", refused},                              // "?" first
        {link + "/a.ts?tag", "HTTP/1.1 404 Not Found", refused},  // item without "="
        {link + "/a.ts?keycode=1&tag", "HTTP/1.1 404 Not Found", refused},
        {link + "/a.ts?tag=0123", "HTTP/1.1 200 OK", nullptr},  // wrong digest: data
        {link + "/a.ts?keycode=7&request=x", "HTTP/1.1 200 OK", nullptr},
        {link + "/a.ts?tag=" + Md5Upper(link), "HTTP/1.1 302 Found", nullptr},
        {link + "/a.ts?at=" + Md5Upper(link), "HTTP/1.1 302 Found", nullptr},
        {link + "/a.ts?x=1&checksum=" + Md5Upper(link + "/a.ts?x=1"), "HTTP/1.1 302 Found", nullptr},
        {"/nothing/here", "", nullptr},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> guard(logLock);
            logged.clear();
        }
        const std::string response = Exchange(Get(c.path));
        EXPECT_EQ(StatusOf(response), c.status) << c.path;
        // The line is written before the reply, so it is there once the connection has closed.
        std::lock_guard<std::mutex> guard(logLock);
        if (!c.logTail) {
            EXPECT_TRUE(logged.empty()) << c.path << ": " << (logged.empty() ? "" : logged[0]);
            continue;
        }
        EXPECT_EQ(logged.size(), 1u) << c.path;
        if (logged.empty()) continue;
        const std::string tail = c.logTail;
        EXPECT_TRUE(logged[0].size() > tail.size() &&
                    logged[0].compare(logged[0].size() - tail.size(), tail.size(), tail) == 0)
            << c.path << ": " << logged[0];
        EXPECT_NE(logged[0].find("HttpServer.cpp("), std::string::npos) << logged[0];
    }
    settings.logSink = nullptr;
    SetEngineSettings(settings);
}

TEST_F(RequestTest, RedirectNamesTheUpperCaseTaskHash) {
    const std::string link = "/1000/" + std::string(kScrambledHex);
    const std::string response = Exchange(Get(link + "/a.ts?tag=" + Md5Upper(link)));
    EXPECT_NE(response.find("\r\nLocation: File://taskHash=" + std::string(kPlainHex) + "\r\n\r\n"),
              std::string::npos)
        << response;
}

TEST_F(RequestTest, RangeTable) {
    struct Case {
        std::string range;  // Range header value, empty for none
        std::string status;
        std::string contentRange;  // a 200 reply carries none
        size_t first, count;       // expected body: data[first, first + count)
    } cases[] = {
        {"", "HTTP/1.1 200 OK", "", 0, 1000},
        {"bytes=100-", "HTTP/1.1 206 Partial content", "bytes 100-999/1000", 100, 900},
        {"bytes=0-", "HTTP/1.1 200 OK", "", 0, 1000},
        {"bytes=0-999", "HTTP/1.1 200 OK", "", 0, 1000},
        {"bytes=0-5000", "HTTP/1.1 200 OK", "", 0, 1000},
        {"bytes=0-499", "HTTP/1.1 206 Partial content", "bytes 0-499/1000", 0, 500},
        {"bytes=0-99", "HTTP/1.1 206 Partial content", "bytes 0-99/1000", 0, 100},
        {"bytes=0-0", "HTTP/1.1 206 Partial content", "bytes 0-0/1000", 0, 1},
        {"bytes=0-1,2-3", "HTTP/1.1 200 OK", "", 0, 1000},
        {"bytes=999-", "HTTP/1.1 206 Partial content", "bytes 999-999/1000", 999, 1},
        {"bytes=200-299", "HTTP/1.1 206 Partial content", "bytes 200-299/1000", 200, 100},
        {"bytes=-100", "HTTP/1.1 206 Partial content", "bytes 900-999/1000", 900, 100},
        {"bytes=-5000", "HTTP/1.1 200 OK", "", 0, 1000},
        {"bytes=900-5000", "HTTP/1.1 206 Partial content", "bytes 900-999/1000", 900, 100},
        {"bytes=1000-", "HTTP/1.1 416 Range Not Satisfiable", "", 0, 0},
        {"bytes=5000-6000", "HTTP/1.1 416 Range Not Satisfiable", "", 0, 0},
        {"bytes=500-100", "HTTP/1.1 416 Range Not Satisfiable", "", 0, 0},
    };
    for (const Case& c : cases) {
        int sock = Connect();
        SendText(sock, Get(TaskPath(1000), c.range.empty() ? "" : "Range: " + c.range + "\r\n"));
        HttpReply reply = ReadReply(sock);
        EXPECT_EQ(reply.Status(), c.status) << c.range;
        EXPECT_EQ(reply.Header("Content-Range"), c.contentRange) << c.range;
        if (c.count > 0) {
            EXPECT_EQ(reply.Header("Content-Type"), "video/mp2t") << c.range;  // the file's kind
            EXPECT_EQ(reply.Header("Content-Length"), std::to_string(c.count)) << c.range;
            EXPECT_EQ(reply.body, data.substr(c.first, c.count)) << c.range;
        }
        EXPECT_TRUE(ClosedWithin(sock, 5000)) << c.range;
        close(sock);
    }
    // The read position becomes the task's buffering position.
    EXPECT_EQ(source->BuffingPositions()[1], 100u);
}

TEST_F(RequestTest, ContentTypeFollowsTheFileKind) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {{"clip.mp4", "video/mp4"}, {"song.MP3", "audio/mpeg"}, {"data.bin", "application/octet-stream"},
                 {"noextension", "application/octet-stream"}};
    for (const Case& c : cases) {
        int sock = Connect();
        SendText(sock, Get(TaskPath(1000, c.name), "Range: bytes=10-\r\n"));
        HttpReply reply = ReadReply(sock);
        EXPECT_EQ(reply.Header("Content-Type"), c.type) << c.name;
        close(sock);
    }
}

TEST_F(RequestTest, RequestInSeveralReadsIsCollected) {
    int sock = Connect();
    const std::string request = Get(TaskPath(1000), "Range: bytes=100-\r\n");
    const std::string parts[] = {request.substr(0, 3), request.substr(3, 40), request.substr(43)};
    for (const std::string& part : parts) {
        SendText(sock, part);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    HttpReply reply = ReadReply(sock);
    EXPECT_EQ(reply.Status(), "HTTP/1.1 206 Partial content");
    EXPECT_EQ(reply.body, data.substr(100));
    close(sock);
}

TEST_F(RequestTest, RequestWithoutEndIsRefusedAtTheLimit) {
    const std::string response = Exchange("GET /" + std::string(5000, 'a'));
    EXPECT_EQ(StatusOf(response), "HTTP/1.1 431 Request Header Fields Too Large");
}

TEST_F(RequestTest, NewTaskCreationAndItsRefusals) {
    // A link to a task the engine does not have yet.
    const std::string fresh = "/5000/" + std::string(40, 'A') + "/new%20film.ts";
    source->freeSpace = false;
    EXPECT_EQ(StatusOf(Exchange(Get(fresh))), "HTTP/1.1 504 Disk Space not enough");
    EXPECT_TRUE(source->Creations().empty());

    source->freeSpace = true;
    source->createFails = true;
    EXPECT_EQ(StatusOf(Exchange(Get(fresh))), "HTTP/1.1 506 Create Task Failed");
    EXPECT_EQ(StatusOf(Exchange(Get(fresh + "?save=false"))), "HTTP/1.1 506 Create Task Failed");

    ASSERT_EQ(source->Creations().size(), 2u);
    EXPECT_EQ(source->Creations()[0].path, source->downloadFolder + "new film.ts");
    EXPECT_TRUE(source->Creations()[0].save);
    // save=false keeps the data in the temporary folder and the request still fails when creation fails.
    EXPECT_FALSE(source->Creations()[1].save);
    EXPECT_EQ(source->Creations()[1].path, folder + "new film.ts");
}

TEST_F(RequestTest, NameCannotLeaveTheDownloadFolder) {
    const std::string fresh = "/5000/" + std::string(40, 'B') + "/..%2F..%2Fetc%2Fpasswd";
    source->createFails = true;
    Exchange(Get(fresh));
    ASSERT_EQ(source->Creations().size(), 1u);
    const std::string path = source->Creations()[0].path;
    EXPECT_EQ(path.find(source->downloadFolder), 0u);
    EXPECT_EQ(path.find('/', source->downloadFolder.size()), std::string::npos) << path;
    EXPECT_NE(path.substr(source->downloadFolder.size()), "..") << path;
}

TEST_F(RequestTest, SourceHeaderReachesTheTask) {
    Exchange(Get(TaskPath(1000), "Source: http://example.invalid/page\r\n"));
    EXPECT_EQ(source->SourceUrl(hash), "http://example.invalid/page");
}

TEST_F(RequestTest, RefererFetchesTheSeedWithoutHoldingTheServer) {
    // A loopback page server that answers the seed request.
    uint16_t pagePort = 0;
    int listener = LoopbackListener(&pagePort);
    std::string seen;
    std::thread page([&] {
        int client = accept(listener, nullptr, nullptr);
        char buffer[4096];
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n > 0) seen.assign(buffer, static_cast<size_t>(n));
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nSEED";
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(client);
    });
    const std::string referer =
        "Referer: http://127.0.0.1:" + std::to_string(pagePort) + "/page?id=1\r\n";
    const std::string fresh = "/5000/" + std::string(40, 'C') + "/seeded.ts";
    int sock = Connect();
    SendText(sock, Get(fresh, referer));
    page.join();
    close(listener);
    EXPECT_NE(seen.find("GET /page?id=1&request=torrent HTTP/1.1"), std::string::npos) << seen;
    std::string seedName = source->downloadFolder + "seeded.ts.torrent";
    for (char& c : seedName)
        if (c == '/') c = '_';
    seedName = source->seedFolder + seedName;
    bool written = false;
    for (int i = 0; i < 500 && !written; ++i) {
        written = std::filesystem::exists(seedName);
        if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(written) << seedName;
    close(sock);
}

TEST_F(RequestTest, FixedDocumentsKeepTheConnectionForTheNextRequest) {
    struct Case {
        std::string path, type, needle;
    } cases[] = {
        {"/vexo.pac", "text/plain", "function FindProxyForURL(url,host)"},
        {"/a/vexo.js", "text/plain", ""},
        {"/crossdomain.xml", "text/xml",
         "\t<?xml version=\"1.0\" ?>  <cross-domain-policy> <allow-access-from domain=\"*\" secure=\"true\" "
         "/>  "
         "</cross-domain-policy>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int sock = Connect();
        // Requests pipelined behind the document are each served in turn on the same connection.
        SendText(sock, Get(c.path) + Get(c.path) + Get(TaskPath(1000)));
        for (int k = 0; k < 2; ++k) {
            HttpReply reply = ReadReply(sock);
            EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK");
            EXPECT_EQ(reply.Header("Content-Type"), c.type);
            EXPECT_EQ(reply.Header("Connection"), "close");
            EXPECT_TRUE(reply.complete);
            if (!c.needle.empty()) {
                EXPECT_NE(reply.body.find(c.needle), std::string::npos) << reply.body;
            }
        }
        EXPECT_EQ(ReadReply(sock).body, data);
        // The task reply has no keep-alive: the connection ends with it.
        EXPECT_TRUE(ClosedWithin(sock, 5000));
        close(sock);
    }
}

TEST_F(RequestTest, NplusFiles) {
    const std::string file = folder + "tv file.ts";
    const std::string content = Pattern(16385);
    std::ofstream(file, std::ios::binary) << content;
    mgr->SetNplusFile(file);
    const std::string path = "/N+/" + std::string(folder) + "tv%20file.ts";

    int sock = Connect();
    SendText(sock, Get(path));
    HttpReply reply = ReadReply(sock);
    EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, content);
    EXPECT_TRUE(ClosedWithin(sock, 5000));
    close(sock);

    sock = Connect();
    SendText(sock, Get(path, "Range: bytes=16000-\r\n"));
    reply = ReadReply(sock);
    EXPECT_EQ(reply.Header("Content-Range"), "bytes 16000-16384/16385");
    EXPECT_EQ(reply.body, content.substr(16000));
    close(sock);

    // Not registered: closed without a reply. Registered but gone: 404.
    EXPECT_EQ(Exchange(Get("/N+/" + folder + "other.ts")), "");
    std::filesystem::remove(file);
    EXPECT_EQ(StatusOf(Exchange(Get(path))), "HTTP/1.1 404 Not Found");
}

TEST_F(RequestTest, NulInAPathOrNameIsRefusedNotCut) {
    const std::string file = folder + "tv.ts";
    std::ofstream(file, std::ios::binary) << "television bytes";
    mgr->SetNplusFile(file);
    const std::string cases[] = {
        Get(TaskPath(1000, "movie%00.ts")),
        Get(TaskPath(1000, "%00")),
        Get(TaskPath(1000, "movie.ts%00?save=false")),
        Get("/N+/" + file + "%00.txt"),
        Get("/N+/" + file + "%00"),
    };
    for (const std::string& request : cases) {
        EXPECT_EQ(StatusOf(Exchange(request)), "HTTP/1.1 404 Not Found") << request;
    }
    EXPECT_TRUE(source->Creations().empty());
}

TEST_F(RequestTest, ForeignClientsReachOnlyNplusFiles) {
    // 127.0.0.1 is this device; 127.0.0.2 stands for another host on the local network.
    mgr->SetLocalClientTest([](uint32_t address) { return address == htonl(0x7F000001u); });
    const std::string file = folder + "shared.ts";
    std::ofstream(file, std::ios::binary) << "television bytes";
    mgr->SetNplusFile(file);

    const std::string refused[] = {
        Get(TaskPath(1000)),
        Get("/5000/" + std::string(40, 'D') + "/new.ts"),
        Get("/vexo.pac"),
        Get("/crossdomain.xml"),
        Get("http://video.example/clip.mp4"),
    };
    for (const std::string& request : refused) {
        EXPECT_EQ(StatusOf(Exchange(request, 2)), "HTTP/1.1 403 Forbidden") << request;
    }
    EXPECT_TRUE(source->Creations().empty());
    EXPECT_TRUE(source->BuffingPositions().empty());

    const std::string tv = Exchange(Get("/N+/" + file), 2);
    EXPECT_EQ(StatusOf(tv), "HTTP/1.1 200 OK");
    EXPECT_EQ(tv.substr(tv.find("\r\n\r\n") + 4), "television bytes");
    // This device still gets everything.
    EXPECT_EQ(StatusOf(Exchange(Get(TaskPath(1000)))), "HTTP/1.1 200 OK");
}
