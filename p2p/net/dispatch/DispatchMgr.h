#pragma once

// The dispatch manager: the engine's one entry for making, registering and closing link sockets, the
// per-link record (phase) of every registered link, and the pumps that turn link events into internal
// messages. Received bytes are classified per link and cut by that link's dispatcher; sends are framed by
// it. Lock order: this manager's lock, then the socket layer's or the reliable UDP manager's locks.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "p2p/core/EngineLock.h"
#include "p2p/core/NetServices.h"
#include "p2p/net/dispatch/DataPool.h"
#include "p2p/net/dispatch/Dispatch.h"
#include "p2p/net/dispatch/Phase.h"

struct fragment;

class CDispatchMgr : public IDispatchMgr, public IDispatchHost {
public:
    CDispatchMgr();
    ~CDispatchMgr() override;
    CDispatchMgr(const CDispatchMgr&) = delete;
    CDispatchMgr& operator=(const CDispatchMgr&) = delete;

    // Installs this class as the engine's dispatch manager (CDispatchMgrInterface) and the reliable UDP
    // manager it needs.
    static void Install();
    // The running manager as this class, or null.
    static CDispatchMgr* Get();

    // Brings the socket layer and the reliable UDP manager up, or down.
    void Start() override;
    void Stop() override;
    int Listen(int kind, uint16_t port) override { return CreateListenSock(kind, port); }
    void AddListener(int handle) override { AddListenSock(handle); }

    // Kind 1 TCP, 2 UDP, 3 UDP carrying reliable UDP. The descriptor, or -1.
    int CreateListenSock(int kind, uint16_t port);
    int CreateSock(int kind, uint32_t address, uint16_t port);
    int AddListenSock(int descriptor);
    // Register a link this side opens with the dispatcher type it speaks. 0 when the key is registered
    // already; else the socket layer's answer to taking the socket.
    int AddTcpSock(int type, const _KEY& key);
    int AddUdpSock(int type, const _KEY& key);
    // Reaches the peer over reliable UDP on the key's UDP socket; 1 when a direct connection was started
    // and the link registered, else 0.
    int AddTudpSock(int type, const _KEY& key, int peerNatType, const uint8_t hash[20],
                    const uint8_t peerId[20]);
    // Closes the link and forgets it: 1 when it was registered.
    int CloseSock(const _KEY& key);
    // Frames the message for its link and writes it; -1 for an unknown key.
    int SendPacket(_DATA* message);
    // With a null out: pumps the socket link events, then answers whether a message waits (and its
    // length). With out: takes the oldest message (the caller frees its data).
    int GetData(_DATA* out, int32_t* length);
    // The same, pumping the reliable UDP link events.
    int GetTudpData(_DATA* out, int32_t* length);

    // IDispatchHost.
    void PutMessage(_DATA* message) override;
    int WriteSocket(int linkId, const char* data, int length) override;
    int WriteTudp(const _KEY& key, const char* data, int length) override;

    // Inspection: the link's dispatcher type, or -1 when it is not registered.
    int PhaseType(const _KEY& key);
    int PhaseHandshake(const _KEY& key);
    size_t PhaseCount();
    CDataPool& Pool() { return m_pool; }

private:
    int addPhase(int type, int kind, const _KEY& key);
    CDispatch* dispatcherOf(int type);
    // Feeds one link event to its link; the manager's lock is held.
    void handleEvent(const fragment& event, bool tudp);
    void pump(bool tudp);

    std::unique_ptr<CDispatch> m_base;
    std::unique_ptr<CDispatch> m_bt;
    std::unique_ptr<CDispatch> m_vexo;
    std::unique_ptr<CDispatch> m_vexoHttp;
    std::unique_ptr<CDispatch> m_btHttpTrack;
    std::unique_ptr<CDispatch> m_btUdpTrack;
    std::vector<char> m_recvBuffer;
    CEngineLock m_lock;
    std::map<_KEY, phase> m_phases;
    std::map<int, int> m_listeners;  // listening descriptor -> kind; closing a link never closes them
    CDataPool m_pool;
};
