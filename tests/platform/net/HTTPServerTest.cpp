/*
 * Drives a real HTTP server over loopback sockets and checks status, headers, body, connection
 * handling and memory use from the client's side. The fixture writes a small folder and starts a
 * server on it, and the tests then talk to the port it reports, either through the ready-made
 * client or by raw text on a socket when the exact bytes, source address or closing of the
 * connection matter. Route and progress handlers run while the test thread is sending or waiting
 * for a reply, so what they record is shared through a mutex or atomics. Tests that need other
 * connection limits stop the server, set the limits, start it again and read the port anew. Range
 * parsing is tested on its own, without a server.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPServer.h"
#include "platform/net/NetService.h"
#include "tests/platform/net/HttpClient.h"
#include "tests/support/KesuTest.h"
#include "tests/support/TimeScale.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Parent folders are made first because an output stream does not create them. An existing file is
// replaced, and the temporary stream closes at the end of its statement, so the text is written
// out before the function returns.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string rather than as an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finds the line that begins with the field name and a colon, then lets stol skip the blanks and
// stop at the unit: "VmRSS:    5120 kB" gives 5120. Without such a line, or without /proc, the
// result is 0.
long statusKilobytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // Testing for the colon as well keeps a name from matching a longer one that starts the same
    // way.
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return 0;
}

long residentKilobytes() { return statusKilobytes("VmRSS"); }

// Starts the kernel's peak-resident figure (VmHWM) afresh from the current size; false where it refuses.
bool resetPeakResident() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // The text sits in the stream's buffer until this flush. Without it the state returned below
    // would be read before the kernel had accepted or refused the write.
    out.flush();
    return static_cast<bool>(out);
}

// Each test gets a fresh server on a folder holding digits.txt, whose ten bytes make offsets and
// lengths easy to check, and a file one level down. secret.txt lies beside the served folder, not
// in it, as the target for paths that try to climb out.
class HTTPServerTest : public KesuTest {
protected:
    // After a fatal assertion here GoogleTest skips the test body but still runs TearDown, so
    // server has to be assigned before the first ASSERT.
    void SetUp() override {
        KesuTest::SetUp();
        root = home() + "/served";
        writeFile(root + "/digits.txt", "0123456789");
        writeFile(root + "/sub/inner.txt", "inner");
        writeFile(home() + "/secret.txt", "SECRET");
        server = HTTPServer::create();
        server->setDocumentRoot(root);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        port = server->listeningPort();
        ASSERT_NE(port, 0);
    }
    // The server stops before the base class cleans up. Some tests have stopped it themselves by
    // then, so stop() has to bear a second call.
    void TearDown() override {
        server->stop();
        KesuTest::TearDown();
    }
    std::string root;
    std::shared_ptr<HTTPServer> server;
    std::uint16_t port = 0;
};

// The resource is 10 bytes long, so the last valid offset is 9. An end past it is cut back (5-100
// becomes 5 to 9), and a suffix counts from the end: -4 starts at 10 - 4 = 6, while -40 starts at
// 0 and still counts as partial. A start at 10 or a suffix of zero cannot be met. Reversed,
// malformed, foreign-unit and multiple ranges are ignored, which means the whole resource.
TEST(HTTPByteRangeTest, ParsesTheRangeForms) {
    using K = HTTPByteRange::Kind;
    struct Case {
        const char* header;
        K kind;
        std::uint64_t first, last;
    } cases[] = {
        {"", K::Whole, 0, 9},
        {"bytes=0-", K::Partial, 0, 9},
        {"bytes=3-", K::Partial, 3, 9},
        {"bytes=2-5", K::Partial, 2, 5},
        {"bytes=5-100", K::Partial, 5, 9},
        {"bytes=-4", K::Partial, 6, 9},
        {"bytes=-40", K::Partial, 0, 9},
        {"bytes=9-9", K::Partial, 9, 9},
        {"bytes=10-", K::Unsatisfiable, 0, 0},
        {"bytes=10-20", K::Unsatisfiable, 0, 0},
        {"bytes=-0", K::Unsatisfiable, 0, 0},
        {"bytes=5-2", K::Whole, 0, 9},
        {"bytes=a-b", K::Whole, 0, 9},
        {"items=1-2", K::Whole, 0, 9},
        {"bytes=0-1,4-5", K::Whole, 0, 9},
        {"bytes=", K::Whole, 0, 9},
        {"BYTES = 1-2", K::Partial, 1, 2},
    };
    for (const auto& c : cases) {
        HTTPByteRange range = HTTPByteRange::parse(c.header, 10);
        EXPECT_EQ(range.kind, c.kind) << c.header;
        // For an unsatisfiable range the zeros in the table are placeholders, so first and last
        // are not compared.
        if (range.kind != K::Unsatisfiable) {
            EXPECT_EQ(range.first, c.first) << c.header;
            EXPECT_EQ(range.last, c.last) << c.header;
        }
    }
    // An empty resource has no first byte, so even a range from 0 cannot be met.
    EXPECT_EQ(HTTPByteRange::parse("bytes=0-", 0).kind, K::Unsatisfiable);
}

TEST_F(HTTPServerTest, RangeRepliesCarryTheRightBytesAndHeaders) {
    struct Case {
        const char* range;
        int status;
        const char* body;
        const char* contentRange;
    } cases[] = {
        {nullptr, 200, "0123456789", nullptr},     {"bytes=4-", 206, "456789", "bytes 4-9/10"},
        {"bytes=2-4", 206, "234", "bytes 2-4/10"}, {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},
    };
    for (const auto& c : cases) {
        std::string head = "GET /digits.txt HTTP/1.1";
        // The client helper takes the request line and further header lines joined by line breaks,
        // without a break at the end.
        if (c.range) head += std::string("\r\nRange: ") + c.range;
        auto reply = nettest::request(port, head);
        EXPECT_EQ(reply.status, c.status) << (c.range ? c.range : "none");
        EXPECT_EQ(reply.body, c.body) << (c.range ? c.range : "none");
        // A null entry means that nothing is claimed about the header, as for the plain 200.
        if (c.contentRange) {
            EXPECT_EQ(reply.headers["content-range"], c.contentRange);
        }
        // Expected on the 200, the 206 and the 416 replies alike, so a client can learn from
        // whichever it gets that ranges are taken.
        EXPECT_EQ(reply.headers["accept-ranges"], "bytes");
    }
}

TEST_F(HTTPServerTest, PathsNeverLeaveTheServedFolder) {
    // The climbs are spelled plainly, with escaped dots in both letter cases, with escaped
    // slashes, and from inside a real subfolder, so a check made before decoding or on the first
    // segment alone would let one through.
    const char* paths[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/sub/../../secret.txt",
        "/sub/%2e%2e/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/%2e%2e%2fsecret.txt",
        "/./../secret.txt",
        "/sub/..%2f..%2fsecret.txt",
    };
    // A link inside the folder that points out of it is not followed either.
    fs::create_directory_symlink(home(), root + "/outside");
    std::vector<std::string> all(std::begin(paths), std::end(paths));
    // Through the link this path names a file that really exists, so a refusal cannot be put down
    // to a wrong name.
    all.push_back("/outside/secret.txt");
    for (const std::string& path : all) {
        auto reply = nettest::request(port, "GET " + path + " HTTP/1.1");
        // Which refusal is given is left open, since it may depend on where the path is turned
        // down. The body check below is the one that shows nothing leaked.
        EXPECT_TRUE(reply.status == 403 || reply.status == 404 || reply.status == 400)
            << path << " gave " << reply.status;
        EXPECT_EQ(reply.body.find("SECRET"), std::string::npos) << path;
    }
    // Counter-check: an ordinary path into a subfolder still works, so the refusals above do not
    // come from a server that refuses everything.
    EXPECT_EQ(nettest::request(port, "GET /sub/inner.txt HTTP/1.1").body, "inner");
    EXPECT_EQ(nettest::request(port, "GET /missing.txt HTTP/1.1").status, 404);
}

TEST_F(HTTPServerTest, RoutesWinOverFilesAndSeeQueryParameters) {
    // The path is also that of a real file, so a file reply would read 0123456789. The route has
    // to match without the query, and the value has to arrive decoded: v%20w becomes "v w".
    server->addRoute("GET", "/digits.txt", [](const HTTPRequest& request) {
        return HTTPResponse::text(200, "route:" + request.parameters["q"].stringValue());
    });
    EXPECT_EQ(nettest::request(port, "GET /digits.txt?q=v%20w HTTP/1.1").body, "route:v w");
}

TEST_F(HTTPServerTest, BindsLoopbackByDefaultAndPublishesItsService) {
    auto other = HTTPServer::create();
    other->setType("_http._tcp.");
    other->setName("Upload");
    ASSERT_TRUE(other->start());
    EXPECT_EQ(other->hostName(), "127.0.0.1");
    auto services = NetService::publishedServices();
    // The fixture's server is running too but was given neither type nor name, so a single
    // published service is expected.
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].type, "_http._tcp.");
    EXPECT_EQ(services[0].port, other->listeningPort());
    other->stop();
    EXPECT_TRUE(NetService::publishedServices().empty());

    auto clash = HTTPServer::create();
    // The fixture's server already listens on this port, so the start must fail and fill in the
    // error text.
    clash->setPort(port);
    std::string error;
    EXPECT_FALSE(clash->start(&error));
    EXPECT_FALSE(error.empty());
    auto bad = HTTPServer::create();
    bad->setInterface("not-an-address");
    // The error string still holds the text of the clash above, so the return value alone is
    // checked here.
    EXPECT_FALSE(bad->start(&error));
}

// Sends 200 MiB as one form file in 1 MiB chunks while watching memory, progress and the server's
// list of connections, then checks the file left on disk. A server that kept the body in memory
// would break the 64 MiB bound.
TEST_F(HTTPServerTest, LargeUploadStreamsToDiskWithProgressAndFlatMemory) {
    constexpr std::size_t total = 200u << 20;
    std::mutex mutex;
    std::vector<HTTPUploadedFile> received;
    std::atomic<std::uint64_t> lastProgress{0}, lastLength{0};
    std::string seenName;
    std::atomic<long> peakKb{0};
    // Called during the upload, so it overwrites the last values each time; what remains after the
    // reply is the final report. For a file field the parameter's value is the client's file name.
    server->setUploadProgressHandler([&](const HTTPConnection& connection) {
        lastProgress = connection.bodyBytesRead();
        lastLength = connection.bodyLength();
        std::lock_guard l(mutex);
        seenName = connection.parameters()["newfile"].stringValue();
    });
    server->addRoute("POST", "/put", [&](const HTTPRequest& request) {
        std::lock_guard l(mutex);
        received = request.files;
        return HTTPResponse::text(200, "stored");
    });
    const std::string boundary = "XyZBoundary42";
    std::string partHead = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"big.bin\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n";
    std::string tail = "\r\n--" + boundary + "--\r\n";
    int fd = nettest::connectLoopback(port);
    ASSERT_GE(fd, 0);
    // The declared length covers the part header, the file bytes and the closing boundary. The
    // part header goes out along with the request head, which leaves the file bytes and the tail
    // to be sent.
    std::string head =
        "POST /put HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
        "multipart/form-data; boundary=" +
        boundary + "\r\nContent-Length: " + std::to_string(partHead.size() + total + tail.size()) +
        "\r\n\r\n" + partHead;
    ASSERT_TRUE(nettest::sendAll(fd, head.data(), head.size()));
    // Taken before the 1 MiB chunk is allocated, so the chunk itself counts towards the growth,
    // which the bound leaves ample room for.
    long before = residentKilobytes();
    // The kernel's peak covers every moment of the upload; where it cannot be reset, samples stand in.
    bool kernelPeak = resetPeakResident();
    std::string chunk(1 << 20, '\0');
    // The alphabet restarts with each chunk, because 1,048,576 is not a multiple of 26. The file
    // therefore begins with a to z, which is what the check at the end reads back.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
    bool sawConnection = false;
    // The total is an exact multiple of the chunk, so 200 rounds send precisely the length
    // declared. Another total would need a shorter last piece.
    for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
        ASSERT_TRUE(nettest::sendAll(fd, chunk.data(), chunk.size()));
        // Samples at 0, 16, 32 and so on up to 192 MiB, 13 times in all. The body length seen by
        // the server exceeds the file size because it includes the multipart framing.
        if (sent % (16u << 20) == 0) {
            peakKb = std::max(peakKb.load(), residentKilobytes());
            for (auto& c : server->connections())
                if (c->path() == "/put" && c->bodyLength() > total) sawConnection = true;
        }
    }
    ASSERT_TRUE(nettest::sendAll(fd, tail.data(), tail.size()));
    auto reply = nettest::readReply(fd);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "stored");
    EXPECT_TRUE(sawConnection);
    // Where the reset worked, the kernel's figure replaces the samples, which could miss a short
    // peak between two of them.
    if (kernelPeak) peakKb = statusKilobytes("VmHWM");
    // Both figures are in kilobytes, so the bound is 64 MiB of growth against 200 MiB sent.
    EXPECT_LT(peakKb - before, 64 * 1024) << "resident memory grew with the upload";
    // The last progress report has to reach the full body length, framing included.
    EXPECT_EQ(lastProgress.load(), lastLength.load());
    EXPECT_EQ(seenName, "big.bin");
    std::lock_guard l(mutex);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].fileName, "big.bin");
    EXPECT_EQ(received[0].size, total);
    EXPECT_EQ(fs::file_size(received[0].temporaryPath), total);
    std::ifstream in(received[0].temporaryPath, std::ios::binary);
    std::string start(26, '\0');
    in.read(start.data(), 26);
    EXPECT_EQ(start, "abcdefghijklmnopqrstuvwxyz");
    // The temporary file outlives the request and is left to whoever received it, so the test
    // removes it.
    fs::remove(received[0].temporaryPath);
    EXPECT_TRUE(server->connections().empty());
}

// Plays the site's owner: offers a fixed list of names and records what it is told. The vectors
// have no lock, as the calls are expected on the main thread, where the test also reads them, and
// check() notes a call that comes from elsewhere.
class RecordingFiles : public HTTPServerFileResourceDelegate {
public:
    // The second name has characters that HTML must escape; it is there for the listing and no
    // such file is created.
    std::vector<std::string> names{"a.mp4", "b <c>.txt"};
    std::string folder;
    std::vector<std::pair<std::string, std::string>> uploads;
    std::vector<std::string> deletes;
    bool offMain = false;
    std::size_t numberOfFiles() override {
        check();
        return names.size();
    }
    std::string fileNameAtIndex(std::size_t i) override {
        check();
        return names.at(i);
    }
    // Joins the name to the folder unchecked, so a name that is not in the list has to be turned
    // away before it gets here.
    std::string filePathForFileName(const std::string& name) override {
        check();
        return folder + "/" + name;
    }
    // Reads the content during the call and leaves the temporary file where it is, which the count
    // of files in the upload folder relies on.
    void newFileDidUpload(const std::string& name, const std::string& temporaryPath) override {
        check();
        uploads.emplace_back(name, readFile(temporaryPath));
    }
    void fileShouldDelete(const std::string& name) override {
        check();
        deletes.push_back(name);
    }
    // The flag stays set once raised, so a single call off the main thread shows at the end of the
    // test.
    void check() { offMain |= !RunLoop::isMainThread(); }
};

TEST_F(HTTPServerTest, UploadSiteCallsItsDelegateOnTheMainThread) {
    auto files = std::make_shared<RecordingFiles>();
    files->folder = root;
    writeFile(root + "/a.mp4", "movie");
    server->setFileResourceDelegate(files);
    std::string uploads = home() + "/uploads";
    fs::create_directories(uploads);
    server->setUploadDirectory(uploads);
    nettest::Reply listing, upload, emptyChoice, removal, download, unlisted, badForm;
    std::atomic<bool> done{false};
    // The requests block until answered, and the delegate is called on the main thread, so they
    // run on a second thread while this one keeps its run loop turning. Sent from here they would
    // hold up the very calls they wait for.
    std::thread client([&] {
        listing = nettest::request(port, "GET / HTTP/1.1");
        // The client's file name carries folders that climb upwards; the delegate must be given
        // the last part alone, x.txt.
        std::string body =
            "--Bnd\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"../../evil/x.txt\"\r\n\r\n"
            "payload\r\n--Bnd--\r\n";
        upload = nettest::request(
            port, "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=Bnd", body);
        // The form sent without a chosen file, plus a file in a field the site does not take.
        std::string none =
            "--Bnd\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"\"\r\n\r\n\r\n"
            "--Bnd\r\nContent-Disposition: form-data; name=\"other\"; filename=\"o.txt\"\r\n\r\nzz\r\n"
            "--Bnd--\r\n";
        emptyChoice = nettest::request(
            port, "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=Bnd", none);
        // The decoded name ../../secret.txt is not in the delegate's list. Its reply is not looked
        // at: the proof is that the recorded deletions hold a.mp4 and nothing else.
        nettest::request(port, "POST /delete HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded",
                         "path=..%2F..%2Fsecret.txt");
        removal = nettest::request(
            port, "POST /delete HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded", "path=a.mp4");
        download = nettest::request(port, "GET /files/a.mp4 HTTP/1.1");
        // digits.txt does exist in the delegate's folder but is not among its names, so having a
        // file there is not enough to have it served.
        unlisted = nettest::request(port, "GET /files/digits.txt HTTP/1.1");
        // Without a boundary the multipart body cannot be split, hence the 400.
        badForm = nettest::request(port, "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data", "x");
        done = true;
    });
    // Waits for the recorded calls as well as the replies, since a reply does not prove that the
    // delegate has been told yet. It is an EXPECT because a fatal assertion would leave the test
    // with the thread unjoined, and destroying a joinable std::thread ends the program.
    EXPECT_TRUE(
        runUntil([&] { return done && files->uploads.size() == 1 && files->deletes.size() == 1; }, 20));
    // The replies are plain variables written by the client thread, so they may be read only after
    // this join.
    client.join();
    EXPECT_EQ(listing.status, 200);
    EXPECT_NE(listing.body.find("a.mp4"), std::string::npos);
    EXPECT_NE(listing.body.find("b &lt;c&gt;.txt"), std::string::npos);
    EXPECT_EQ(upload.status, 303);
    EXPECT_EQ(emptyChoice.status, 303);
    ASSERT_EQ(files->uploads.size(), 1u);
    // Only the file handed to the owner is left in the upload folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(uploads), fs::directory_iterator{}), 1);
    EXPECT_EQ(files->uploads[0].first, "x.txt");
    EXPECT_EQ(files->uploads[0].second, "payload");
    EXPECT_EQ(files->deletes, std::vector<std::string>{"a.mp4"});
    EXPECT_EQ(download.body, "movie");
    EXPECT_EQ(unlisted.status, 404);
    EXPECT_EQ(badForm.status, 400);
    EXPECT_FALSE(files->offMain);
}

TEST_F(HTTPServerTest, OversizedPlainBodyIsRefused) {
    // Five bytes pass the limit of 16 and 100 do not. The first request shows that the refusal is
    // due to size and not to the route.
    server->setMaximumBodySize(16);
    std::string seen;
    server->addRoute("POST", "/echo", [&](const HTTPRequest& r) { return HTTPResponse::text(200, r.body); });
    EXPECT_EQ(nettest::request(port, "POST /echo HTTP/1.1", "short").body, "short");
    EXPECT_EQ(nettest::request(port, "POST /echo HTTP/1.1", std::string(100, 'x')).status, 413);
}

}  // namespace

TEST_F(HTTPServerTest, EscapedNulInThePathIsRefusedNotCut) {
    server->addRoute("GET", "/route", [](const HTTPRequest&) { return HTTPResponse::text(200, "route"); });
    // If the decoded path were cut at the NUL, the first two would name digits.txt, the third the
    // route and the last the root. Each has to be refused as a whole.
    const char* paths[] = {"/digits.txt%00.png", "/digits.txt%00", "/route%00x", "/%00"};
    for (const char* path : paths) {
        auto reply = nettest::request(port, std::string("GET ") + path + " HTTP/1.1");
        EXPECT_EQ(reply.status, 400) << path;
        EXPECT_EQ(reply.body.find("0123456789"), std::string::npos) << path;
    }
    // Only the path counts; a query may carry an escaped NUL as data.
    EXPECT_EQ(nettest::request(port, "GET /digits.txt?x=%00 HTTP/1.1").body, "0123456789");
}

namespace {

// Sends `text` on a connection from 127.0.0.lastOctet and reads the reply; `closed` tells whether the server
// ended the connection within five seconds (its idle time-out is two minutes).
nettest::Reply exchange(std::uint16_t port, int lastOctet, const std::string& text, bool* closed) {
    int fd = nettest::connectLoopback(port, lastOctet);
    // A failed connection returns an empty reply and leaves closed untouched, so callers set it to
    // false beforehand.
    if (fd < 0) return {};
    timeval timeout{5, 0};
    // Bounds each wait for data, so a server that keeps the connection open makes the read end
    // with a time-out instead of hanging the test.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    nettest::sendAll(fd, text.data(), text.size());
    return nettest::readReply(fd, closed);
}

// Sends `text` on a connection that was first kept alive over a small request, and reads what comes until the
// server closes; a connection whose first reply fails gives status 0.
nettest::Reply exchangeKeptAlive(std::uint16_t port, const std::string& text, bool* closed) {
    int fd = nettest::connectLoopback(port);
    if (fd < 0) return {};
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // No Connection: close here: HTTP/1.1 then keeps the connection open, which the second request
    // needs.
    const std::string first = "GET /digits.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    nettest::sendAll(fd, first.data(), first.size());
    std::string raw;
    char buffer[4096];
    // The first reply is whole once its head and its ten bytes are in.
    while (raw.find("\r\n\r\n") == std::string::npos || raw.size() < raw.find("\r\n\r\n") + 4 + 10) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means that the server closed the connection, a negative value an error or the
        // time-out. Either way the first reply is incomplete and the text under test is not sent.
        if (n <= 0) {
            ::close(fd);
            return {};
        }
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    // Sent after the first reply has been read in full, so what is read next belongs to this text.
    nettest::sendAll(fd, text.data(), text.size());
    return nettest::readReply(fd, closed);
}

// Joins the fields with "?" before the first and "&" before the rest: three fields "a" give
// "?a&a&a". Zero fields give an empty string, without a question mark.
std::string queryOf(int fields, const std::function<std::string(int)>& field) {
    std::string query;
    for (int i = 0; i < fields; ++i) query += (i ? "&" : "?") + field(i);
    return query;
}

}  // namespace

TEST_F(HTTPServerTest, LongRequestTargetsAreAnswered414AndClosedAtOnce) {
    // Starts at -1 so that a handler which did not run can be told from one that saw no fields.
    std::atomic<int> fieldsSeen{-1};
    server->addRoute("GET", "/q", [&](const HTTPRequest& r) {
        fieldsSeen = static_cast<int>(r.parameters.size());
        return HTTPResponse::text(200, "ok");
    });
    // A head of many lines beside the most fields taken.
    std::string manyLines;
    for (int i = 0; i < 60; ++i)
        manyLines += "X-Line-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
    // Two limits are probed, the number of fields and the length. 256 fields pass and 257 do not,
    // and empty ones count as well: 255 ampersands separate 256 empty fields and pass, 1,023 make
    // 1,024 and fail. One value of 2,000 bytes fits, one of 100,000 does not.
    struct Case {
        const char* what;
        std::string query;
        int status;
        std::string lines = "";
    } cases[] = {
        {"480 short fields (3.3 KB)",
         queryOf(480, [](int i) { return "p" + std::to_string(i) + "=" + std::to_string(i % 10); }), 414},
        {"2,000 fields", queryOf(2000, [](int i) { return "f" + std::to_string(i) + "=1"; }), 414},
        {"one 100 KB field", "?v=" + std::string(100000, 'x'), 414},
        {"the most fields taken", queryOf(256, [](int i) { return "f=" + std::to_string(i % 10); }), 200},
        {"one field more", queryOf(257, [](int) { return "a"; }), 414},
        {"the most fields beside many head lines", queryOf(256, [](int) { return "a"; }), 200, manyLines},
        {"2,045 empty fields (2 KB)", "?" + std::string(2044, '&'), 414},
        {"1,024 empty fields", "?" + std::string(1023, '&'), 414},
        {"256 empty fields", "?" + std::string(255, '&'), 200},
        {"a long value that fits", "?v=" + std::string(2000, 'y'), 200},
    };
    for (const Case& c : cases) {
        bool closed = false;
        auto reply = exchange(
            port, 1,
            "GET /q" + c.query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.lines + "Connection: close\r\n\r\n",
            &closed);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_EQ(reply.status, c.status) << c.what;
    }
    EXPECT_EQ(fieldsSeen, 1);  // the last case's field
    // An ordinary request afterwards shows that the refusals did not harm the server.
    EXPECT_EQ(nettest::request(port, "GET /digits.txt HTTP/1.1").body, "0123456789");
}

TEST_F(HTTPServerTest, HeadsThatFillTheConnectionMemoryAreServedOrAnswered431NeverDropped) {
    // A connection's head, a record for each header line, query field and cookie, a copy of the cookie line
    // and the reply's head share 32 KB. Heads that grow through that limit in small steps, on a new
    // connection and on one kept alive over a request before: each one is served or refused with 431, none
    // is closed unanswered, whatever fills the memory.
    server->addRoute("GET", "/q", [](const HTTPRequest&) { return HTTPResponse::text(200, "ok"); });
    // The 1,500-byte header takes its room from the same memory as the request head, so the limit
    // is met with smaller requests and this sweep starts lower, at 29,000 bytes.
    server->addRoute("GET", "/wide", [](const HTTPRequest&) {
        HTTPResponse reply = HTTPResponse::text(200, "ok");
        reply.headers["X-Wide"] = std::string(1500, 'w');
        return reply;
    });
    const std::string start = "HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // A head of `size` bytes whose last line, begun with `line`, is filled up with `x`.
    const auto padded = [&](const std::string& path, const std::string& line, int size) {
        // The 4 set aside is the line end and the blank line. For /q with "X-Pad: " the start is
        // 60 bytes, so a size of 31,000 needs 31,000 - 60 - 4 = 30,936 fill bytes. The size must
        // not be below the start plus 4, or the unsigned subtraction wraps around.
        std::string head = "GET " + path + " " + start + line;
        return head + std::string(static_cast<std::size_t>(size) - head.size() - 4, 'x') + "\r\n\r\n";
    };
    // Here the count of lines fills the memory, not their text: 400 such lines are 3,890 bytes,
    // far below 32 KB, and the records kept for them take the rest.
    const auto lines = [&](const std::string& query, int count) {
        std::string head = "GET /q" + query + " " + start;
        for (int i = 0; i < count; ++i) head += "X-" + std::to_string(i) + ": v\r\n";
        return head + "\r\n";
    };
    // A head of `size` bytes whose Cookie line holds as many short cookies as fit.
    const auto cookies = [&](int size) {
        std::string head = "GET /q " + start + "Cookie: c=v";
        // A further cookie takes at most 8 bytes ("; c999=v"), so testing for 12 plus the 4 of the
        // ending keeps the fill below from going negative. The remainder lengthens the last
        // cookie's value, which makes the head exactly the size asked for. Names repeat after
        // 1,000.
        for (int i = 0; static_cast<int>(head.size()) + 12 + 4 <= size; ++i)
            head += "; c" + std::to_string(i % 1000) + "=v";
        return head + std::string(static_cast<std::size_t>(size) - head.size() - 4, 'v') + "\r\n\r\n";
    };
    // 256 is the most fields the server takes, so a refusal in this sweep comes from memory and
    // not from the 414 limit on fields.
    const std::string fields = queryOf(256, [](int) { return "a"; });
    using Exchange = nettest::Reply (*)(std::uint16_t, const std::string&, bool*);
    const Exchange onNew = [](std::uint16_t p, const std::string& text, bool* closed) {
        return exchange(p, 1, text, closed);
    };
    // Each sweep has to straddle the limit: its largest head must be refused, and its smallest
    // served unless servedFirst is false. The cookie sweeps start out refused because the line is
    // copied: 31,800 bytes held twice cannot fit in 32 KB.
    struct Sweep {
        const char* what;
        std::function<std::string(int)> head;
        int from, to, step;
        bool servedFirst = true;  // the smallest head of the sweep is served
    } sweeps[] = {
        {"one long line (bytes)", [&](int n) { return padded("/q", "X-Pad: ", n); }, 31000, 33000, 4},
        {"a reply with a wide line (bytes)", [&](int n) { return padded("/wide", "X-Pad: ", n); }, 29000,
         33000, 8},
        {"short lines (count)", [&](int n) { return lines("", n); }, 400, 460, 1},
        {"short lines beside 256 fields (count)", [&](int n) { return lines(fields, n); }, 180, 240, 1},
        {"one long cookie (bytes)", [&](int n) { return padded("/q", "Cookie: session=", n); }, 31800, 33000,
         4, false},
        {"a line of many cookies (bytes)", cookies, 31800, 33000, 4, false},
    };
    for (const auto& [connection, send] :
         {std::pair{"new connection", onNew}, {"kept alive", &exchangeKeptAlive}}) {
        for (const Sweep& sweep : sweeps) {
            int first = 0, last = 0;
            for (int n = sweep.from; n <= sweep.to; n += sweep.step) {
                bool closed = false;
                const int status = send(port, sweep.head(n), &closed).status;
                // A connection dropped without an answer yields neither status, so it fails here
                // with the step that caused it.
                EXPECT_TRUE(status == 200 || status == 431)
                    << connection << ", " << sweep.what << " " << n << ": " << status;
                if (n == sweep.from) first = status;
                last = status;
            }
            EXPECT_EQ(first, sweep.servedFirst ? 200 : 431) << connection << ", " << sweep.what;
            EXPECT_EQ(last, 431) << connection << ", " << sweep.what;
        }
    }
    // A small cookie line is taken apart as ever.
    EXPECT_EQ(exchange(port, 1, "GET /q " + start + "Cookie: a=1; b=2\r\n\r\n", nullptr).status, 200);
    EXPECT_EQ(nettest::request(port, "GET /digits.txt HTTP/1.1").body, "0123456789");
}

// Checks that the server finds where one request ends and the next begins, with a declared length,
// with chunks and with several requests in one send. A byte too many or too few taken for a body
// would spoil the request after it.
TEST_F(HTTPServerTest, KeptAliveConnectionsServeEachRequestInTurn) {
    server->addRoute("POST", "/echo", [](const HTTPRequest& r) { return HTTPResponse::text(200, r.body); });
    const std::string get = "GET /digits.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string post = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello";
    const std::string chunked =
        "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    // Reads one reply whose body has a length, from what came so far and the socket.
    const auto readOne = [](int fd, std::string& raw) {
        char buffer[4096];
        for (;;) {
            // Whatever follows the reply stays in raw for the next call. Replies to requests sent
            // together can arrive in one read, and dropping the surplus would lose them.
            const auto end = raw.find("\r\n\r\n");
            if (end != std::string::npos) {
                // The 16 is the length of "Content-Length: ". A match beyond the end of the head
                // belongs to a later reply, and no match gives npos, which is larger still; in
                // both cases the length is taken as 0.
                const auto at = raw.find("Content-Length: ");
                const std::size_t length = at < end ? std::stoul(raw.substr(at + 16)) : 0;
                if (raw.size() >= end + 4 + length) {
                    std::string body = raw.substr(end + 4, length);
                    raw.erase(0, end + 4 + length);
                    return body;
                }
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // This text equals none of the expected bodies, so an early close shows up as a
            // mismatch in the comparison.
            if (n <= 0) return std::string("(closed)");
            raw.append(buffer, static_cast<std::size_t>(n));
        }
    };
    struct Case {
        const char* what;
        std::vector<std::string> sends;  // each sent once the replies to those before it are read
        std::vector<std::string> bodies;
    } cases[] = {
        {"one after another", {get, get, get}, {"0123456789", "0123456789", "0123456789"}},
        {"sent together", {get + post + get}, {"0123456789", "hello", "0123456789"}},
        {"a body, then a head", {post, get}, {"hello", "0123456789"}},
        {"a chunked body, then a head", {chunked, get}, {"abc", "0123456789"}},
    };
    for (const Case& c : cases) {
        const int fd = nettest::connectLoopback(port);
        ASSERT_GE(fd, 0);
        std::string raw;
        std::vector<std::string> bodies;
        for (const std::string& text : c.sends) {
            nettest::sendAll(fd, text.data(), text.size());
            // With a single send all the replies come back after it; otherwise one reply is read
            // per send. "Sent together" is one send and three reads, "a body, then a head" two
            // sends with one read each.
            const std::size_t replies = c.sends.size() == 1 ? c.bodies.size() : 1;
            for (std::size_t i = 0; i < replies; ++i) bodies.push_back(readOne(fd, raw));
        }
        EXPECT_EQ(bodies, c.bodies) << c.what;
        ::close(fd);
    }
    // A connection idle between requests when the server stops is let go with it.
    const int idle = nettest::connectLoopback(port);
    ASSERT_GE(idle, 0);
    nettest::sendAll(idle, get.data(), get.size());
    std::string raw;
    EXPECT_EQ(readOne(idle, raw), "0123456789");
    server->stop();
    bool closed = false;
    nettest::readReply(idle, &closed);
    EXPECT_TRUE(closed);
}

TEST_F(HTTPServerTest, DeclaredOversizedBodyIsRefusedBeforeItIsSent) {
    server->addRoute("POST", "/echo", [](const HTTPRequest& r) { return HTTPResponse::text(200, r.body); });
    // Only the head goes out: the answer must not wait for the gigabyte.
    bool closed = false;
    // The limit is not set in this test, so the server's default has to turn the gigabyte down.
    // The connection must close too, because the declared body will not follow and a later request
    // could not be told from it.
    auto reply = exchange(port, 1,
                          "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: 1000000000\r\n\r\n",
                          &closed);
    EXPECT_EQ(reply.status, 413);
    EXPECT_TRUE(closed);
    EXPECT_EQ(nettest::request(port, "POST /echo HTTP/1.1", "small").body, "small");
}

TEST_F(HTTPServerTest, LargeFormFieldArrivesWholeAndARepeatedFieldKeepsItsLastValue) {
    std::string name, note, repeated;
    std::mutex seen;
    server->addRoute("POST", "/form", [&](const HTTPRequest& r) {
        std::lock_guard l(seen);
        name = r.parameters["name"].stringValue();
        note = r.parameters["note"].stringValue();
        repeated = r.parameters["r"].stringValue();
        return HTTPResponse::text(200, "ok");
    });
    // A letter every 997 bytes breaks up the run of z, so a piece lost, doubled or moved on the
    // way changes the text even where the length stays right.
    std::string big(1000000, 'z');
    for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    // 13 + 1,000,000 + 18 = 1,000,031 bytes, which makes 714 pieces of 1,400 and a last one of
    // 431. The large field and the repeated one both have to survive being split across reads.
    const std::string body = "r=first&name=" + big + "&note=end&r=second";
    int fd = nettest::connectLoopback(port);
    ASSERT_GE(fd, 0);
    const std::string head = "POST /form HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    ASSERT_TRUE(nettest::sendAll(fd, head.data(), head.size()));
    // In small pieces, as a slow network delivers it.
    for (std::size_t at = 0; at < body.size(); at += 1400)
        ASSERT_TRUE(nettest::sendAll(fd, body.data() + at, std::min<std::size_t>(1400, body.size() - at)));
    EXPECT_EQ(nettest::readReply(fd).status, 200);
    std::lock_guard l(seen);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two texts of a
    // megabyte.
    EXPECT_TRUE(name == big) << "field of " << name.size() << " bytes";
    EXPECT_EQ(note, "end");
    EXPECT_EQ(repeated, "second");
}

TEST_F(HTTPServerTest, AddressesPastTheirShareAreAnswered503OrWaitAndNewAddressesKeepReservedSlots) {
    server->stop();
    HTTPServerLimits limits;
    // Of the 6 slots 2 are reserved, which leaves 4 ordinary ones, exactly as many as a single
    // address may hold.
    limits.connections = 6;  // one parking place
    limits.connectionsPerAddress = 4;
    limits.reservedForNewAddresses = 2;
    server->setLimits(limits);
    ASSERT_TRUE(server->start());
    // The server may come back on another port, so the old number must not be used after a
    // restart.
    port = server->listeningPort();
    const std::string request = "GET /digits.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // The server takes connections in the order they come, so each one meets those opened before it.
    std::vector<int> held;
    // Uses EXPECT because GoogleTest's fatal assertions work only in functions that return void,
    // and this one returns the socket.
    auto open = [&](int lastOctet, const std::string& text) {
        int fd = nettest::connectLoopback(port, lastOctet);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(nettest::sendAll(fd, text.data(), text.size()));
        return fd;
    };
    // 127.0.0.2 holds the four ordinary slots with unfinished request heads.
    for (int i = 0; i < 4; ++i) held.push_back(open(2, "GET /digits.txt HTTP/1.1\r\n"));
    // Past its own limit it is told so.
    bool closed = false;
    auto refused = nettest::readReply(open(2, request), &closed);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.headers["retry-after"], "1");
    EXPECT_TRUE(closed);
    // A new address takes a reserved slot and is served at once.
    EXPECT_EQ(nettest::readReply(open(3, request)).body, "0123456789");
    held.push_back(open(3, "GET /digits.txt HTTP/1.1\r\n"));
    // Holding one, 127.0.0.3 waits for an ordinary slot; 127.0.0.4 takes the last, reserved one.
    const int waitingForASlot = open(3, request);
    held.push_back(open(4, "GET /digits.txt HTTP/1.1\r\n"));
    // Every slot taken and the parking place too: a newcomer waits to be accepted.
    const int waitingToBeAccepted = open(5, request);
    // The held connections hang up: their slots free at once, long before any time-out, and both are served.
    for (int fd : held) ::close(fd);
    EXPECT_EQ(nettest::readReply(waitingForASlot).body, "0123456789");
    EXPECT_EQ(nettest::readReply(waitingToBeAccepted).body, "0123456789");
}

TEST_F(HTTPServerTest, WithEverySlotAndTheWaitingRoomHeldANewcomerIsTakenAndTheLongestWaitingGivesWay) {
    // The slots are held by bodies still to come, or by clients that connected and have not sent yet: the
    // door waits out a burst's heads on their way (up to two seconds from when they were taken), then takes
    // the newcomer all the same.
    const struct {
        // In the first case one byte of a declared 1,000 is sent, so the server goes on waiting
        // for the body; in the second not even a head arrives.
        const char* holders;
        std::string held;
        int newcomerAfterMs;
    } cases[] = {
        {"slow bodies", "POST /digits.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\nx", 100},
        {"heads not sent", "", 800},
    };
    const std::string request = "GET /digits.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holders);
        // Each case starts from a restarted server, so connections of the case before take up no
        // slots.
        server->stop();
        HTTPServerLimits limits;
        limits.connections = 2;  // one parking place
        limits.reservedForNewAddresses = 0;
        server->setLimits(limits);
        ASSERT_TRUE(server->start());
        port = server->listeningPort();
        auto open = [&](int lastOctet, const std::string& text) {
            int fd = nettest::connectLoopback(port, lastOctet);
            EXPECT_GE(fd, 0);
            EXPECT_TRUE(nettest::sendAll(fd, text.data(), text.size()));
            return fd;
        };
        // 127.0.0.2 holds both slots, and its third connection waits for a slot.
        std::vector<int> held{open(2, c.held), open(2, c.held)};
        const int parked = open(2, request);
        // Gives the server time to take the three connections in before the newcomer comes. In the
        // second case 800 ms of the door's two-second wait are spent here, which leaves about
        // 1,200 ms, within the bound checked below.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.newcomerAfterMs));
        // A newcomer is taken; the one that waited gives way to it with 503, and the newcomer, which no slot
        // comes to, is answered 503 too, all within two seconds.
        const auto start = std::chrono::steady_clock::now();
        const int newcomer = open(3, request);
        // The parked connection is read first, since its 503 is what makes room for the newcomer.
        // Both replies count towards the time measured.
        const auto gaveWay = nettest::readReply(parked);
        const auto newcomerReply = nettest::readReply(newcomer);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(gaveWay.status, 503);
        EXPECT_EQ(newcomerReply.status, 503);
        EXPECT_LT(took, std::chrono::milliseconds(kesu_test::scaledMs(2000)));
        for (int fd : held) ::close(fd);
    }
}
