#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>

uint32_t Loopback();  // 127.0.0.1, network order
// The local port of a socket, network order.
uint16_t LocalPort(int descriptor);
// A UDP socket bound to 127.0.0.1 on a free port.
int BoundUdp();

// Forwards datagrams between two UDP ports on loopback: what A sends to the relay's first socket leaves
// the second one towards B, and back. About 5 % are lost, some duplicated, and a datagram is now and then
// held back behind the next one. Ports in network order.
class LossyRelay {
public:
    LossyRelay(uint16_t portA, uint16_t portB, uint32_t seed);
    ~LossyRelay();
    uint16_t PortFacingA() const { return LocalPort(m_facingA); }
    uint16_t PortFacingB() const { return LocalPort(m_facingB); }
    std::atomic<int> dropped{0}, duplicated{0}, reordered{0};

private:
    struct Held {
        int via;
        uint16_t to;
        std::string bytes;
    };
    void send(int via, uint16_t to, const std::string& bytes);
    void forward(int via, uint16_t to, const std::string& bytes);
    void run();

    uint16_t m_portA, m_portB;
    std::mt19937 m_random;
    int m_facingA = -1, m_facingB = -1;
    std::unique_ptr<Held> m_held;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
