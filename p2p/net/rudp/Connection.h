#pragma once

// One reliable-UDP link: handshake, in-order delivery of byte-numbered data, cumulative acknowledgements
// and close. Shared by reference count between the manager's map and callers in flight.

#include <cstdint>
#include <map>
#include <memory>

#include "p2p/core/EngineLock.h"
#include "p2p/core/RefCountedObject.h"
#include "p2p/net/rudp/ConnectionHost.h"
#include "p2p/net/rudp/SliderWnd.h"
#include "p2p/net/thread/Fragment.h"

class CUdpPacket;

enum TudpState {
    TUDP_IDLE = 0,
    TUDP_REQUEST_RECEIVED = 1,  // connect reply sent
    TUDP_REQUEST_SENT = 2,
    TUDP_ESTABLISHED = 3,
    TUDP_CLOSED = 4,
};

class CConnection : public RefCountedObject, public IPacketLink {
public:
    static constexpr uint32_t kSilenceMs = 120000;
    static constexpr uint32_t kAckIntervalMs = 30;

    CConnection(IConnectionHost* manager, const _KEY& key);

    // This side opens: state 2 and a connect request through the window.
    int Connect();
    // Sends a close packet once and closes; 0 when already closed.
    int SendClose();
    // Back to idle: numbers 0, store and window emptied.
    void Reset();
    // Cuts the bytes into data packets of at most 1400 bytes; -1 unless established.
    int Send(const char* data, int length);
    // One datagram from the peer; -1 when it closed the link.
    int OnRecv(const char* datagram, int length);
    // Silence, resends and the delayed acknowledgement; called every 100 ms.
    void CheckTimeout();
    // Sends the packet's bytes to the peer the given number of times.
    int SendPacket(const CUdpPacket* packet, int times) override;

    int State();
    const _KEY& Key() const { return m_key; }
    uint32_t NextSequence();
    uint32_t NextExpected();
    size_t StoredCount();
    CSliderWnd& Window() { return m_window; }

private:
    ~CConnection() override;
    void post(uint8_t event, const char* data = nullptr, int length = 0);
    void sendControl(uint8_t type, uint32_t sequence, uint32_t acknowledgement);
    void establish(uint8_t event);
    void onData(const CUdpPacket& packet);
    void deliverInOrder(const CUdpPacket& packet);
    void giveUp();

    IConnectionHost* m_manager;
    const _KEY m_key;
    CEngineLock m_lock;  // state, numbers, store; taken before the window's lock
    std::map<uint32_t, std::unique_ptr<CUdpPacket>> m_store;  // out of order, by sequence
    uint32_t m_nextSequence = 0;
    uint32_t m_nextExpected = 0;
    uint32_t m_lastAckSent;
    uint32_t m_lastReceived;
    uint32_t m_establishedAt = 0;
    bool m_ackPending = false;
    uint32_t m_ackInterval = kAckIntervalMs;
    int m_state = TUDP_IDLE;
    CSliderWnd m_window;
};
