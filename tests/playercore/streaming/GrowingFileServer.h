#pragma once
// A loopback HTTP/1.1 server of one file that is still arriving, as the download engine's local server
// serves a task: it knows the final size, answers range requests from the bytes present now, keeps a
// connection open while more bytes arrive (up to a wait limit) and otherwise ends it early, so the
// client's reads run dry. The bytes present grow on a schedule or when the test says so; every request
// is logged with its range start.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace streaming_test {

class GrowingFileServer {
public:
    // `available` bytes are present at the start; `bytesPerSecond` more arrive each second (0: only
    // SetAvailable adds bytes). A connection waits at most `holdMs` for bytes before it is ended.
    GrowingFileServer(std::vector<uint8_t> content, int64_t available, int64_t bytesPerSecond = 0, int holdMs = 200)
        : m_content(std::move(content)), m_available(std::min<int64_t>(available, Size())),
          m_rate(bytesPerSecond), m_holdMs(holdMs) {}
    ~GrowingFileServer() { Stop(); }

    // Listens on 127.0.0.1 (a free port); false when the socket cannot be made.
    bool Start() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listen, 16) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        m_port = ntohs(address.sin_port);
        m_started = std::chrono::steady_clock::now();
        m_acceptor = std::thread([this] { Accept(); });
        return true;
    }

    void Stop() {
        if (m_stopping.exchange(true)) return;
        if (m_listen >= 0) shutdown(m_listen, SHUT_RDWR);
        if (m_acceptor.joinable()) m_acceptor.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workers.swap(m_workers);
        }
        for (auto& worker : workers) worker.join();
        if (m_listen >= 0) close(m_listen);
        m_listen = -1;
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& name = "media") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
    }
    int64_t Size() const { return static_cast<int64_t>(m_content.size()); }

    // Bytes present now.
    int64_t Available() const {
        int64_t present = m_available.load();
        if (m_rate > 0) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - m_started).count();
            present += m_rate * elapsed / 1000;
        }
        return std::min(present, Size());
    }
    void SetAvailable(int64_t bytes) { m_available.store(std::min(bytes, Size())); }
    // The first connection that reaches `offset` ends there once, whatever is present.
    void CutOnceAt(int64_t offset) { m_cutAt.store(offset); }
    // A connection whose range starts before `offset` sends nothing from `offset` on until ReleaseHold
    // (it waits as for missing bytes); ranges that start at or after it are served at once. So a reader
    // that goes through the file from its start cannot get past `offset`, while jumps beyond it are answered.
    void HoldFrom(int64_t offset) { m_holdFrom.store(offset); }
    void ReleaseHold() { m_holdFrom.store(-1); }
    // A range that starts at or beyond the bytes present is answered at once with a bare 416, as the
    // engine's local server answers a range of the file it has not fetched yet.
    void RefuseMissingRanges() { m_refuseMissing.store(true); }

    // Range starts of every request, in arrival order.
    std::vector<int64_t> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Called on the server's thread with each request's range start, before the answer is sent.
    void OnRequest(std::function<void(int64_t)> observer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observer = std::move(observer);
    }

private:
    void Accept() {
        while (!m_stopping.load()) {
            pollfd entry{m_listen, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_workers.emplace_back([this, client] {
                Serve(client);
                close(client);
            });
        }
    }

    bool SendAll(int fd, const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (size > 0) {
            pollfd entry{fd, POLLOUT, 0};
            if (m_stopping.load()) return false;
            if (poll(&entry, 1, 50) <= 0) continue;
            const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    void Serve(int fd) {
        std::string head;
        char buffer[2048];
        for (int turns = 0; head.find("\r\n\r\n") == std::string::npos; ++turns) {
            pollfd entry{fd, POLLIN, 0};
            if (m_stopping.load() || turns > 200 || head.size() > 16384) return;
            if (poll(&entry, 1, 50) <= 0) continue;
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<size_t>(n));
        }
        long long start = 0;
        const size_t range = head.find("Range: bytes=");
        if (range != std::string::npos) start = std::atoll(head.c_str() + range + 13);
        std::function<void(int64_t)> observer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(start);
            observer = m_observer;
        }
        if (observer) observer(start);
        const int64_t size = Size();
        char reply[512];
        if (m_refuseMissing.load() && start < size && start >= Available()) {
            static const char kRefused[] = "HTTP/1.1 416 Range Not Satisfiable\r\n\r\n";
            SendAll(fd, kRefused, sizeof(kRefused) - 1);
            return;
        }
        if (start >= size || start < 0) {
            const int n = std::snprintf(reply, sizeof(reply),
                                        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */%lld\r\n"
                                        "Content-Length: 0\r\nConnection: close\r\n\r\n",
                                        static_cast<long long>(size));
            SendAll(fd, reply, static_cast<size_t>(n));
            return;
        }
        const int n = std::snprintf(reply, sizeof(reply),
                                    "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                                    "Content-Range: bytes %lld-%lld/%lld\r\nContent-Length: %lld\r\n"
                                    "Connection: close\r\n\r\n",
                                    start, static_cast<long long>(size - 1), static_cast<long long>(size),
                                    static_cast<long long>(size - start));
        if (!SendAll(fd, reply, static_cast<size_t>(n))) return;
        int64_t position = start;
        int waited = 0;
        while (position < size && !m_stopping.load()) {
            int64_t end = std::min(Available(), position + 65536);
            const int64_t hold = m_holdFrom.load();
            if (hold >= 0 && start < hold) end = std::min(end, std::max(hold, position));
            const int64_t cut = m_cutAt.load();
            if (cut > position && end >= cut) {
                end = cut;
                m_cutAt.store(-1);
                if (!SendAll(fd, m_content.data() + position, static_cast<size_t>(end - position))) return;
                return;
            }
            if (end <= position) {
                // Nothing new: wait a little for the file to grow, then end the connection early.
                if (waited >= m_holdMs) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                waited += 10;
                continue;
            }
            waited = 0;
            if (!SendAll(fd, m_content.data() + position, static_cast<size_t>(end - position))) return;
            position = end;
        }
    }

    std::vector<uint8_t> m_content;
    std::atomic<int64_t> m_available;
    int64_t m_rate;
    int m_holdMs;
    std::atomic<int64_t> m_cutAt{-1};
    std::atomic<int64_t> m_holdFrom{-1};
    std::atomic<bool> m_refuseMissing{false};
    std::chrono::steady_clock::time_point m_started;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::vector<int64_t> m_requests;
    std::function<void(int64_t)> m_observer;
};

}  // namespace streaming_test
