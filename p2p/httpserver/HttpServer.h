#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineLock.h"

class IHttpServerHost;
struct HttpServerTimeouts;

// One poll thread of the local media server with a table of 64 connection slots. The first server of the
// manager also holds the listening socket in slot 0. Requests are answered and task data is sent on this
// thread; the accepting thread of the first server places new sockets into any server through the host.
class CHttpServer {
public:
    static constexpr int kMaxSocks = 64;
    // Task data is read one 16 KiB chunk per connection and pass; with the 20 ms poll between passes this
    // paces each connection to at most one new chunk a pass.
    static constexpr uint32_t kChunkSize = 16384;
    static constexpr uint32_t kSendBufferSize = kChunkSize;
    static constexpr size_t kMaxRequest = 4095;
    static constexpr int kPassesPerPoll = 16;
    // Read position of a slot that has no request to serve.
    static constexpr uint64_t kIdlePos = 0x00000000FFFFFFFFull;
    // End position meaning "up to the last byte of the file".
    static constexpr uint64_t kToEnd = ~0ull;

    explicit CHttpServer(IHttpServerHost* mgr);
    virtual ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    virtual int Start();
    virtual int Stop();
    // 1 when added, 0 when the table is full (or the server is stopping).
    virtual int AddSock(int sock, uint32_t peerAddress);
    int RemoveSock(int sock);
    // Opens the listening socket on the port (0: any free port); 1 or 0.
    int InitListen(uint16_t port);
    // Re-creates the listening socket when it reports an error; 1 when re-created.
    int ReInitListen(uint16_t port);

    int ListenSock() const { return m_listensock.load(); }
    // The port the listening socket is bound to (host order), 0 without one.
    uint16_t ListenPort() const { return m_listenPort.load(); }
    int SockCount();
    // The events the poll asks for on each connection (the listening socket left out), for tests.
    std::vector<short> ConnectionPollEvents();
    // Points every slot that serves agentHash at taskHash; true when one did.
    bool ReplaceHash(const uint8_t agentHash[20], const uint8_t taskHash[20]);
    // Wakes the poll thread (new data, a new socket, a stop).
    void Wake();
    // Whether the server could be made (its wake descriptor) and its thread runs.
    bool Usable() const { return m_wakefd >= 0; }
    // How often the loop ran the send step and how often it polled, for diagnostics and tests.
    uint64_t SendSteps() const { return m_sendSteps.load(); }
    uint64_t Polls() const { return m_polls.load(); }

private:
    struct Slot;
    struct SeedFetch;
    enum class Action { Keep, Close, ReplyThenClose };

    void Routine();
    void FetchSeed(std::string url, std::string target);
    void OnTimerEvent();
    void AcceptAll();
    // Accepts and closes one pending connection when descriptors ran out; false when that failed too.
    bool ShedOneConnection();
    // Whether an idle connection passed its deadline for a request head or its keep-alive idle time.
    bool PastDeadline(const Slot& slot, uint32_t now, const HttpServerTimeouts& limits) const;
    void OnReadable(int index);
    void DispatchBuffered(Slot& slot);
    Action Dispatch(Slot& slot, const std::string& request);
    Action ProcessHttpReq(Slot& slot, const std::string& request);
    Action ProcessNplusReq(Slot& slot, const std::string& request);
    Action ProcessWebMediaReq(Slot& slot, const std::string& request, const std::string& path);
    // Sends the slot's pending reply text and then its chunk; false when the connection must go.
    bool Flush(Slot& slot, uint64_t* sentData);
    void ResetSlot(Slot& slot, int sock, uint32_t peerAddress);
    int PollTimeout();
    short EventsOf(const Slot& slot) const;

    IHttpServerHost* m_mgr;
    Slot* m_slots;  // kMaxSocks
    struct pollfd m_pollfds[kMaxSocks + 1];
    int m_count = 0;
    std::atomic<int> m_listensock{-1};
    std::atomic<uint16_t> m_listenPort{0};
    CEngineLock m_lock;
    int m_wakefd = -1;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::mutex m_seedLock;
    std::vector<SeedFetch> m_seedFetches;  // seed fetches started and not joined yet
    bool m_pollAgain = false;  // a slot drained its chunk and can send more at once
    std::atomic<uint64_t> m_sendSteps{0};
    std::atomic<uint64_t> m_polls{0};
    bool m_waitingData = false;  // a slot waits for task data
    // A descriptor held in reserve: when accept runs out of descriptors it is freed to accept and close
    // one pending connection, so the listener never stays readable with nothing done.
    int m_spareFd = -1;
    bool m_exhaustionLogged = false;
    // While descriptors are out and no spare is left, the listener is not watched until this time.
    std::chrono::steady_clock::time_point m_acceptPausedUntil{};
};
