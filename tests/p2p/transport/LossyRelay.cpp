#include "tests/p2p/transport/LossyRelay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

uint32_t Loopback() { return htonl(0x7F000001); }

uint16_t LocalPort(int descriptor) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&a), &length);
    return a.sin_port;
}

int BoundUdp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

LossyRelay::LossyRelay(uint16_t portA, uint16_t portB, uint32_t seed)
    : m_portA(portA), m_portB(portB), m_random(seed) {
    m_facingA = BoundUdp();
    m_facingB = BoundUdp();
    m_thread = std::thread([this] { run(); });
}

LossyRelay::~LossyRelay() {
    m_stop.store(true);
    m_thread.join();
    close(m_facingA);
    close(m_facingB);
}

void LossyRelay::send(int via, uint16_t to, const std::string& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = to;
    sendto(via, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void LossyRelay::forward(int via, uint16_t to, const std::string& bytes) {
    uint32_t roll = m_random() % 100;
    if (roll < 5) {
        ++dropped;
        return;
    }
    if (roll < 8) {
        ++duplicated;
        send(via, to, bytes);
    }
    if (roll >= 92 && !m_held) {
        ++reordered;
        m_held = std::make_unique<Held>(Held{via, to, bytes});
        return;
    }
    send(via, to, bytes);
    if (m_held) {
        send(m_held->via, m_held->to, m_held->bytes);
        m_held.reset();
    }
}

void LossyRelay::run() {
    char buffer[2048];
    while (!m_stop.load()) {
        pollfd fds[2] = {{m_facingA, POLLIN, 0}, {m_facingB, POLLIN, 0}};
        if (poll(fds, 2, 20) <= 0) {
            if (m_held) {
                send(m_held->via, m_held->to, m_held->bytes);
                m_held.reset();
            }
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) continue;
            std::string bytes(buffer, static_cast<size_t>(n));
            if (i == 0) {
                forward(m_facingB, m_portB, bytes);
            } else {
                forward(m_facingA, m_portA, bytes);
            }
        }
    }
}
