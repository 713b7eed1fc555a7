#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/httpserver/HttpServerHost.h"

class CHttpServer;

// The engine's local media HTTP server: the player reads "http://127.0.0.1:PORT/LENGTH/HASH/NAME" while
// the task downloads. It owns the servers (one poll thread with 64 slots each); the first one listens, and
// another is started whenever every server's table is full.
//
// It listens on all interfaces because the television-side player reads the registered local ("N+")
// files over the local network; every other kind of request is answered for loopback clients only.
class CHttpServerMgr : public IHttpServerHost {
public:
    CHttpServerMgr();
    ~CHttpServerMgr() override;
    CHttpServerMgr(const CHttpServerMgr&) = delete;
    CHttpServerMgr& operator=(const CHttpServerMgr&) = delete;

    static CHttpServerMgr* Instance();
    static void FreeInstance();

    // Port used by Start and Restart (host order; 0 picks a free port, see GetPort).
    void SetPort(uint16_t port);
    uint16_t GetPort() const;
    // Where task data comes from; not owned, it must outlive the servers.
    void SetTaskSource(IHttpTaskSource* source);
    IHttpTaskSource* TaskSource() const override { return m_source; }
    // The HTTP agent for web media and for bytes the task lacks; not owned. None: web media are closed.
    void SetHttpAgent(IHttpAgentSource* agent) { m_agent = agent; }
    IHttpAgentSource* HttpAgent() const override { return m_agent; }
    // Decides which client addresses (IPv4, network order) count as this device. Default: 127.0.0.0/8.
    void SetLocalClientTest(std::function<bool(uint32_t address)> test);
    bool IsLocalClient(uint32_t address) const override;
    void SetTimeouts(const HttpServerTimeouts& timeouts);
    HttpServerTimeouts Timeouts() const override;

    // 0 when listening, 2 when the listening socket could not be opened.
    int Start();
    // Re-creates the listening socket when it reports an error: 1 when re-created, else 0.
    int Restart() override;
    // Stops and deletes every server; 0.
    int stop();
    // 1 when placed, 0 when refused.
    int AddSock(int sock, uint32_t peerAddress) override;
    int ReplaceHash(const uint8_t agentHash[20], const uint8_t taskHash[20]);

    // Bytes per second sent to clients over the last ten seconds.
    uint32_t GetSendSpeed();
    // Adds to the sent-bytes counter under its lock (the speed counter's expiry passes the negated sample).
    void AddSendBytes(int64_t count);
    // Bytes sent to a client: counted, with a sample in the engine's speed counter that takes them out
    // again when it is ten seconds old.
    void AddSendSample(uint32_t bytes) override;

    // Local files the television may read under "/N+/PATH"; the newest 11 are kept.
    void SetNplusFile(const std::string& path);
    bool IsNplusFile(const std::string& path) override;
    void ClearNplusFiles();

    // Whether the task source wakes the servers when data arrives.
    bool DataNotified() const override { return m_dataNotified; }
    size_t ServerCount();
    // The servers' send steps and polls so far, summed (the send steps are read first), for diagnostics
    // and tests.
    void LoopCounts(uint64_t* sendSteps, uint64_t* polls);
    // The events the servers' polls ask for on each connection, server by server, for tests.
    std::vector<short> ConnectionPollEvents();
    bool IsRunning();
    // Stops and drops every server but the first whose table is empty; called by the listening server.
    void RetireEmptyServers() override;

private:
    void WakeAll();
    std::vector<std::shared_ptr<CHttpServer>> Servers() const;

    mutable std::mutex m_serversLock;
    std::vector<std::shared_ptr<CHttpServer>> m_servers;
    bool m_running = false;
    std::atomic<bool> m_dataNotified{false};
    uint16_t m_port = 0;
    IHttpTaskSource* m_source = nullptr;
    IHttpAgentSource* m_agent = nullptr;
    mutable std::mutex m_localTestLock;
    std::function<bool(uint32_t)> m_localTest;
    HttpServerTimeouts m_timeouts;

    std::mutex m_sendLock;
    int64_t m_sendBytes = 0;

    std::mutex m_nplusLock;
    std::deque<std::string> m_nplus;
};
