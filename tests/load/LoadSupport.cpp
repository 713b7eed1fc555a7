/*
 * Gives load tests raw loopback sockets, HTTP reply parsing, figures about the process and control
 * over its descriptor limit. Burst builds on the smaller helpers: it opens its connections with
 * ConnectFrom, writes the requests with SendAll, collects the answers with one poll loop and hands
 * each text to Parse. A reply ends when the peer closes the connection, not at a stated length, so
 * a connection kept open holds the reader until its timeout. The descriptor limit belongs to the
 * whole process, so changing it affects these sockets too.
 */
#include "tests/load/LoadSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace load {

// Only the first character counts: "1" and "10" choose the full number, while an unset or empty
// variable or "0" chooses the reduced one.
int Count(int full, int reduced) {
    const char* value = getenv("KESU_LOAD_FULL");
    return value && *value == '1' ? full : reduced;
}

ProcessFigures Figures() {
    ProcessFigures figures;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The offsets 8 and 7 are the lengths of the two labels. std::stol skips the blanks that
        // follow and stops before the "kB" unit.
        if (line.rfind("Threads:", 0) == 0) figures.threads = std::stol(line.substr(8));
        if (line.rfind("VmSize:", 0) == 0) figures.addressSpaceKb = std::stol(line.substr(7));
    }
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++figures.descriptors;
        }
        closedir(dir);
        --figures.descriptors;  // the directory's own descriptor
    }
    return figures;
}

// Counts the processor time of all threads in the process, so the difference between two calls is
// the cost of the work between them, and it can exceed the time on the clock.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Returns a connected socket that the caller must close, or -1, in which case nothing is left
// open.
int ConnectFrom(int lastOctet, uint16_t port, int receiveBuffer) {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    // The buffer size is set before connecting because TCP settles its window scaling in the
    // handshake. Zero or less keeps the system's default.
    if (receiveBuffer > 0) setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    timeval timeout{10, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Octet 1 is the source loopback connections use anyway, so it needs no bind. Others are put
    // into the low byte: 10 gives 0x7F00000A. The port stays 0, which lets the system pick one.
    if (lastOctet != 1) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(lastOctet));
        if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(sock);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001u);
    address.sin_port = htons(port);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

bool SendAll(int sock, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // One send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error return instead of a SIGPIPE that would end the process.
        ssize_t n = send(sock, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Returns whatever has arrived when the peer closes, an error occurs or the time is up, so the
// caller can't tell from the result which of these ended it. The time left is worked out anew each
// round, so data arriving in small pieces does not extend the limit.
std::string ReadUntilClose(int sock, int timeoutMs) {
    std::string all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd entry{sock, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left)) <= 0) break;
        ssize_t n = recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        all.append(buffer, static_cast<size_t>(n));
    }
    return all;
}

bool ClosedWithin(int sock, int timeoutMs) {
    pollfd entry{sock, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // The floor of zero matters because a negative timeout would make poll wait without end.
        // It also means that a timeout of 0 still notices a connection that is already closed.
        if (poll(&entry, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) return false;
        ssize_t n = recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        // Data is read and thrown away; only an end of stream or an error such as a reset counts
        // as closed. EAGAIN means there was nothing to read after all, and the wait goes on.
        if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
    }
}

std::string Reply::Header(const std::string& name) const {
    // The leading line break ties the name to the start of a line, so "Length" does not match
    // inside "Content-Length". The match is case-sensitive and needs exactly one space after the
    // colon.
    const std::string key = "\r\n" + name + ": ";
    size_t at = head.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // The last header has no line break after it, since Parse cuts the head before the blank line.
    // The search then yields npos, and substr takes the rest of the text.
    return head.substr(at, head.find("\r\n", at) - at);
}

Reply Parse(const std::string& raw) {
    Reply reply;
    const size_t end = raw.find("\r\n\r\n");
    // In "HTTP/1.1 200" the status begins at offset 9 and ends at 12, hence the minimum length.
    // Text that fails these checks gives a default Reply.
    if (end == std::string::npos || raw.size() < 12 || raw.compare(0, 5, "HTTP/") != 0) return reply;
    reply.status = atoi(raw.c_str() + 9);
    reply.head = raw.substr(0, end);
    reply.body = raw.substr(end + 4);
    return reply;
}

// Returns one reply for each request, in the same order. A connection that failed or sent nothing
// usable yields a default Reply in its place.
std::vector<Reply> Burst(uint16_t port, const std::vector<std::string>& requests, int timeoutMs) {
    std::vector<int> socks;
    // The last octet runs from 10 to 209, and request 200 starts again at 10.
    for (size_t i = 0; i < requests.size(); ++i) {
        // Spread over source addresses, as many clients of a network would be.
        socks.push_back(ConnectFrom(10 + static_cast<int>(i % 200), port));
    }
    // Sending starts only when all connections have been attempted, so that the requests arrive
    // close together. A socket that fails becomes -1 but keeps its place, which keeps socks,
    // requests and raw in step.
    for (size_t i = 0; i < socks.size(); ++i) {
        if (socks[i] >= 0 && !SendAll(socks[i], requests[i])) {
            close(socks[i]);
            socks[i] = -1;
        }
    }
    std::vector<std::string> raw(socks.size());
    std::vector<pollfd> entries;
    std::vector<size_t> index;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    for (;;) {
        entries.clear();
        index.clear();
        // The poll list is rebuilt each round from the sockets still open, and index leads from an
        // entry back to its request. Once the list is empty the loop ends before the deadline.
        for (size_t i = 0; i < socks.size(); ++i) {
            if (socks[i] < 0) continue;
            entries.push_back({socks[i], POLLIN, 0});
            index.push_back(i);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (entries.empty() || left <= 0) break;
        if (poll(entries.data(), entries.size(), static_cast<int>(left)) <= 0) break;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (!entries[k].revents) continue;
            const size_t i = index[k];
            // The event may be a hang-up or an error and not data, so the result of recv decides
            // whether the socket stays in the next round.
            ssize_t n = recv(socks[i], buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                raw[i].append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
                close(socks[i]);
                socks[i] = -1;
            }
        }
    }
    std::vector<Reply> replies;
    for (size_t i = 0; i < socks.size(); ++i) {
        // Sockets still open at the deadline are closed here, and the part of the reply they
        // delivered is parsed all the same.
        if (socks[i] >= 0) close(socks[i]);
        replies.push_back(Parse(raw[i]));
    }
    return replies;
}

// Lifts the soft limit to the hard one, which a process may do without special rights.
void RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Uses up the process's descriptors and then gives back keep of them, so that code under test
// meets failing calls for as long as this object lives.
DescriptorExhaustion::DescriptorExhaustion(int keep) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    m_softLimit = limit.rlim_cur;
    // A low limit keeps the number of descriptors to take small.
    int highest = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) highest = std::max(highest, atoi(entry->d_name));
        closedir(dir);
    }
    // The limit is one above the highest number allowed: if 20 is the highest in use it becomes
    // 84, and opening fails once the free numbers up to 83 are gone.
    limit.rlim_cur = static_cast<rlim_t>(highest + 64);
    setrlimit(RLIMIT_NOFILE, &limit);
    for (int i = 0; i < 1000; ++i) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        m_taken.push_back(fd);
    }
    for (int i = 0; i < keep && !m_taken.empty(); ++i) {
        close(m_taken.back());
        m_taken.pop_back();
    }
}

// Gives the taken descriptors back and restores the soft limit found at construction. The limits
// are read again first so that the hard limit is passed on unchanged.
DescriptorExhaustion::~DescriptorExhaustion() {
    for (int fd : m_taken) close(fd);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_softLimit);
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace load
