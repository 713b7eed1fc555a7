// Sends an arbitrary request (head and body, possibly several pipelined) to the platform HTTP server on
// loopback and reads the first reply. The server serves a folder with a file and an index, routes that echo
// a body and count query fields, and the upload site for an owner that takes uploaded files. What must hold
// for any input: no crash or memory error on the server's threads, a reply (when one comes) that is a
// well-formed status line with a status the server sends, a reply to an input that opens with a whole
// well-formed head announcing no body (served, or refused with a status, never dropped), no upload left
// behind once the request is over, and a server that still answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPServer.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The owner of the upload site: a fixed list of files; an upload is taken and removed at once.
class Owner : public platform::HTTPServerFileResourceDelegate {
public:
    explicit Owner(std::string folder) : _folder(std::move(folder)) {}
    std::size_t numberOfFiles() override { return 1; }
    std::string fileNameAtIndex(std::size_t) override { return "clip.mp4"; }
    std::string filePathForFileName(const std::string& name) override { return _folder + "/" + name; }
    void newFileDidUpload(const std::string&, const std::string& temporaryPath) override {
        std::filesystem::remove(temporaryPath);
    }
    void fileShouldDelete(const std::string&) override {}

private:
    std::string _folder;
};

struct Fixture {
    std::string folder, uploads;
    std::shared_ptr<Owner> owner;
    std::shared_ptr<platform::HTTPServer> server;
    std::uint16_t port = 0;
};

Fixture& fixture() {
    static Fixture* f = [] {
        auto* made = new Fixture();
        platform::RunLoop::main();  // this thread is the main thread
        platform::log::setLevel("http", platform::log::Level::Off);
        char pattern[] = "/tmp/platformhttpfuzz.XXXXXX";
        made->folder = mkdtemp(pattern);
        made->uploads = made->folder + "/uploads";
        std::filesystem::create_directories(made->folder + "/site/sub");
        std::filesystem::create_directories(made->uploads);
        std::string media(4096, '\0');
        for (std::size_t i = 0; i < media.size(); ++i) media[i] = static_cast<char>(i * 7);
        std::ofstream(made->folder + "/site/movie.ts", std::ios::binary) << media;
        std::ofstream(made->folder + "/site/sub/index.html") << "<html></html>";
        std::ofstream(made->folder + "/clip.mp4", std::ios::binary) << media.substr(0, 1000);
        made->owner = std::make_shared<Owner>(made->folder);
        made->server = platform::HTTPServer::create();
        made->server->setDocumentRoot(made->folder + "/site");
        made->server->setUploadDirectory(made->uploads);
        made->server->setMaximumBodySize(64 * 1024);
        // A route that takes a request takes its uploaded files too, and removes them.
        made->server->addRoute("POST", "/echo", [](const platform::HTTPRequest& r) {
            for (const auto& file : r.files) std::filesystem::remove(file.temporaryPath);
            return platform::HTTPResponse::text(200, r.body);
        });
        made->server->addRoute("", "/fields", [](const platform::HTTPRequest& r) {
            for (const auto& file : r.files) std::filesystem::remove(file.temporaryPath);
            return platform::HTTPResponse::text(200, std::to_string(r.parameters.size()));
        });
        made->server->setFileResourceDelegate(made->owner);
        check(made->server->start());
        made->port = made->server->listeningPort();
        return made;
    }();
    return *f;
}

// Whether the input opens with a whole request head of plain form (a request line of an upper-case method,
// a target and HTTP/1.0 or 1.1; header lines "name: value" of visible characters; the empty line) that
// announces no body: the server owes it a reply however large the head is, and whatever follows it.
bool owesReply(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto visible = [](std::string_view part, bool spaces) {
        for (unsigned char ch : part)
            if (!(ch > 0x20 && ch < 0x7F) && !(spaces && (ch == ' ' || ch == '\t'))) return false;
        return true;
    };
    std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    const std::size_t first = line.find(' '), last = line.rfind(' ');
    if (first == std::string_view::npos || first == 0 || last == first + 1 || last == first) return false;
    for (char ch : line.substr(0, first))
        if (ch < 'A' || ch > 'Z') return false;
    const std::string_view version = line.substr(last + 1);
    if (!visible(line.substr(first + 1, last - first - 1), false) ||
        (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return false;
    for (std::size_t at = end + 2;; at = end + 2) {
        end = text.find("\r\n", at);
        if (end == std::string_view::npos) return false;
        if (end == at) return true;
        const std::string_view header = text.substr(at, end - at);
        const std::size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) return false;
        std::string name;
        for (unsigned char ch : header.substr(0, colon)) {
            if (!std::isalnum(ch) && ch != '-' && ch != '_') return false;
            name += static_cast<char>(std::tolower(ch));
        }
        // A length, a coding or an expectation of a 100 reply announces a body.
        if (!visible(header.substr(colon + 1), true) || name == "content-length" ||
            name == "transfer-encoding" || name == "expect")
            return false;
    }
}

// Reads until the first reply is whole (by its Content-Length), the server closes, or `wait` passes; the main
// run loop runs meanwhile, as the upload site asks the owner there.
std::string firstReply(int sock, bool head, std::chrono::seconds wait = std::chrono::seconds(1)) {
    std::string raw;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[16384];
    while (std::chrono::steady_clock::now() < deadline) {
        platform::RunLoop::main().runPending();
        pollfd entry{sock, POLLIN, 0};
        if (::poll(&entry, 1, 2) <= 0) continue;
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(n));
        const auto end = raw.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        if (raw.compare(9, 3, "100") == 0) {  // an interim reply: the final one follows
            raw.erase(0, end + 4);
            continue;
        }
        std::size_t length = 0;
        const auto at = raw.find("\r\nContent-Length: ");
        if (at != std::string::npos && at < end) length = std::strtoul(raw.c_str() + at + 18, nullptr, 10);
        if (head || raw.size() >= end + 4 + length) break;
    }
    return raw;
}

// Whether another client is served: it comes from an address of its own, as the inputs' connections, which
// the server may still be letting go, can hold their address's whole share of connections.
bool serverAnswers(std::uint16_t port) {
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in other{};
    other.sin_family = AF_INET;
    other.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    if (::bind(sock, reinterpret_cast<sockaddr*>(&other), sizeof other) != 0) {
        ::close(sock);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return false;
    }
    const char request[] = "GET /movie.ts HTTP/1.1\r\nHost: a\r\nRange: bytes=0-9\r\nConnection: close\r\n\r\n";
    ::send(sock, request, sizeof request - 1, MSG_NOSIGNAL);
    const std::string reply = firstReply(sock, false);
    ::close(sock);
    return reply.compare(0, 12, "HTTP/1.1 206") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    Fixture& f = fixture();
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(f.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    check(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(sock, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;  // the server stopped reading (it answered early or refused)
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(sock, SHUT_WR);
    const bool head = size >= 5 && std::string(reinterpret_cast<const char*>(data), 5) == "HEAD ";
    const bool owed = owesReply(data, size);
    const std::string reply = firstReply(sock, head, std::chrono::seconds(owed ? 10 : 1));
    ::close(sock);
    check(!owed || !reply.empty());
    if (!reply.empty()) {
        check(reply.size() >= 12 && (reply.compare(0, 9, "HTTP/1.1 ") == 0 || reply.compare(0, 9, "HTTP/1.0 ") == 0));
        const int status = std::atoi(reply.c_str() + 9);
        check(status >= 100 && status <= 599);
    }
    // Once the server is done with the request, no upload stays behind.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!f.server->connections().empty() && std::chrono::steady_clock::now() < deadline)
        platform::RunLoop::main().runUntil(nullptr, 0.002);
    platform::RunLoop::main().runPending();
    if (f.server->connections().empty()) check(std::filesystem::is_empty(f.uploads));
    // Every so often, the server still serves another client.
    static unsigned runs = 0;
    if (++runs % 64 == 0) check(serverAnswers(f.port));
    return 0;
}
