#pragma once

// The reliable UDP manager: one connection per link key, the time-out thread that resends, acknowledges
// and gives up silent links, and the choice of how to reach a peer behind NAT. Datagrams come in from
// the UDP sockets that carry reliable UDP; in-order data and link events go out through the reliable
// UDP link event queue.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "p2p/core/EngineLock.h"
#include "p2p/core/RefCountedObject.h"
#include "p2p/net/rudp/ConnectionHost.h"
#include "p2p/net/thread/Fragment.h"
#include "p2p/net/thread/TudpService.h"

class CConnection;
class CFragmentPool;
class ITudpTracker;

// The own tracker's connect request: the tracker tells the named peer to connect back.
constexpr int TUDP_TRACKER_REQUEST_LENGTH = 68;
constexpr uint16_t TUDP_TRACKER_CONNECT_COMMAND = 0x0311;
void BuildTrackerConnectRequest(const uint8_t ownId[20], const uint8_t hash[20], const uint8_t peerId[20],
                                uint8_t out[TUDP_TRACKER_REQUEST_LENGTH]);

class CConnectMgr : public ITudpManager, public IConnectionHost {
public:
    // Sends one datagram from the UDP socket to (ip, port), both network order.
    using DatagramSender =
        std::function<int(int socket, uint32_t ip, uint16_t port, const char* data, int length)>;
    struct Options {
        bool timeoutThread = true;                         // tests drive CheckTimeouts themselves
        CFragmentPool* queue = nullptr;                    // null: the reliable UDP link event queue
        DatagramSender sender;                             // empty: sendto on the socket
        std::function<void(uint32_t milliseconds)> pause;  // empty: sleep
    };

    CConnectMgr();
    explicit CConnectMgr(Options options);
    ~CConnectMgr() override;
    CConnectMgr(const CConnectMgr&) = delete;
    CConnectMgr& operator=(const CConnectMgr&) = delete;

    // Installs this class as the engine's reliable UDP manager (CTudpInterface).
    static void Install();
    // The running manager as this class, or null.
    static CConnectMgr* Get();

    int Start() override;
    int Stop() override;
    int Connect(const _KEY& key);
    int Close(const _KEY& key);
    void OnRecv(uint32_t ip, uint16_t port, int32_t id, const char* data, int32_t length) override;
    int Send(const _KEY& key, const char* data, int length);
    int GetData(fragment* out, int32_t* capacity);
    int GetEvent(pthread_cond_t** cond, pthread_mutex_t** mutex);
    // 1 when a direct connection was started.
    int ConnectPeer(int socket, uint32_t ip, uint16_t port, int peerNatType, const uint8_t hash[20],
                    const uint8_t peerId[20]);

    // Not owned; null: not logged in.
    void SetTracker(ITudpTracker* tracker);
    // One pass of the time-out thread: drops closed connections and checks the others.
    void CheckTimeouts();

    // For the connections.
    void Post(const _KEY& key, uint8_t event, const char* data, int length) override;
    int SendDatagram(const _KEY& key, const char* data, int length) override;

    // Inspection.
    size_t ConnectionCount();
    // The connection's state, or -1 without one.
    int StateOf(const _KEY& key);
    AutoPtr<CConnection> Find(const _KEY& key);
    CFragmentPool* Queue();

private:
    void timeoutProc();
    void requestThroughTracker(const uint8_t hash[20], const uint8_t peerId[20]);
    // Fills in the tracker's connect request for a link to `peerId` on `hash`; the tracker, or null
    // (and nothing filled in) when there is none.
    ITudpTracker* trackerRequest(const uint8_t hash[20], const uint8_t peerId[20], uint8_t* request);
    void announceFromSocket(int socket, const uint8_t hash[20], const uint8_t peerId[20]);

    Options m_options;
    CEngineLock m_lock;
    std::map<_KEY, AutoPtr<CConnection>> m_connections;
    std::atomic<bool> m_running{false};
    std::atomic<ITudpTracker*> m_tracker{nullptr};
    std::thread m_thread;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};
