#pragma once

// The send window of one reliable-UDP connection: the packets not yet acknowledged, oldest first, the
// window (packets that may be in flight), the count in flight and the slow-start threshold. The window
// starts at 1, doubles per acknowledgement below the threshold (64 at first) and grows by one above it;
// a second resend of the oldest packet halves the threshold and drops the window back to 1.

#include <cstdint>
#include <deque>
#include <mutex>

class CUdpPacket;

// Where the window's packets go out: the connection it belongs to.
class IPacketLink {
public:
    virtual ~IPacketLink() = default;
    // Sends the packet's bytes to the peer the given number of times.
    virtual int SendPacket(const CUdpPacket* packet, int times) = 0;
};

// What CheckResend found.
enum SliderResend {
    SLIDER_IDLE = 0,      // nothing was due
    SLIDER_RESENT = 1,    // the oldest packet went out again
    SLIDER_GIVE_UP = -1,  // the connect request went unanswered nine times: the link is to be given up
};

class CSliderWnd {
public:
    static constexpr uint32_t kDataResendMs = 800;  // times the packet's send count
    static constexpr uint32_t kConnectResendMs = 2500;
    static constexpr int kConnectSends = 9;
    static constexpr int kInitialThreshold = 64;

    explicit CSliderWnd(IPacketLink* connection);
    ~CSliderWnd();
    CSliderWnd(const CSliderWnd&) = delete;
    CSliderWnd& operator=(const CSliderWnd&) = delete;

    // Takes the packet: sends it at once when the window allows, else queues it for later.
    void Send(CUdpPacket* packet);
    // Frees every packet whose sequence lies before the number, then grows the window once and sends
    // queued packets the larger window now allows.
    void Acknowledge(uint32_t number);
    // Looks at the oldest packet only and resends it when it is due.
    SliderResend CheckResend();
    // Frees every queued packet (none is in flight any more); window and threshold stay.
    void Clear();

    int Window();
    int Threshold();
    int InFlight();
    size_t Queued();

private:
    void transmit(CUdpPacket* packet, int times);
    void sendAllowed();

    std::deque<CUdpPacket*> m_queue;
    std::mutex m_lock;
    int m_window = 1;
    int m_inFlight = 0;
    int m_threshold = kInitialThreshold;
    IPacketLink* m_connection;
};
