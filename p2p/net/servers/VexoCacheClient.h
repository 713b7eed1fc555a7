#pragma once

// The cache-server client: asks the cache directory over UDP which cache server holds a task and queues
// the answers for the message pool. CVexoCacheBase is the queue-driven requester (resends every 5 s,
// eleven sends in all, at most 10 sends a pass with resends first); CVexoClient reads this protocol's
// answers.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

#include "p2p/core/EngineLock.h"

constexpr uint16_t CACHE_QUERY_COMMAND = 0x0406;
constexpr int CACHE_QUERY_LENGTH = 48;
constexpr int CACHE_ANSWER_LENGTH = 60;  // what the message pool reads of an answer
constexpr int CACHE_MESSAGE_CAPACITY = 1024;

// One queued packet.
struct Message {
    uint32_t localId = 0;
    uint32_t lastSend = 0;  // engine tick
    uint16_t sendCount = 0;
    uint16_t length = 0;
    uint8_t bytes[CACHE_MESSAGE_CAPACITY] = {0};
};

// An answer's fields as the client reads them.
struct CacheAnswer {
    uint32_t sequence = 0;
    uint8_t result = 0;
    uint8_t idTail[12] = {0};
    uint8_t hash[20] = {0};
    uint32_t address = 0;  // network order
    uint16_t port = 0;     // network order
    uint8_t udpFlag = 0;
    uint8_t peerType = 0;
};
// True for a datagram that is a whole cache answer (command 0x0406, at least 60 bytes, at most 1024).
bool ParseCacheAnswer(const uint8_t* data, size_t length, CacheAnswer* out);

struct MessageQueue {
    CEngineLock lock;
    std::deque<std::unique_ptr<Message>> pending;
    std::deque<std::unique_ptr<Message>> inFlight;
};

class CVexoCacheBase {
public:
    static constexpr uint32_t kResendMs = 5000;
    static constexpr int kMaxSends = 11;
    static constexpr int kSendsPerPass = 10;
    static constexpr int kPassMs = 50;

    CVexoCacheBase();
    virtual ~CVexoCacheBase();
    CVexoCacheBase(const CVexoCacheBase&) = delete;
    CVexoCacheBase& operator=(const CVexoCacheBase&) = delete;

    virtual void HandleMessage(std::unique_ptr<Message> message, uint32_t address, uint16_t port) = 0;

    void StartThread();
    void StopThread();
    // One pass of the thread: receives what waits, resends what is due, sends new queries.
    void Pass();
    void Queue(std::unique_ptr<Message> message);
    // Takes the oldest answer; null when none.
    std::unique_ptr<Message> TakeAnswer();
    size_t InFlightCount();
    size_t PendingCount();

protected:
    MessageQueue m_requests;
    MessageQueue m_answers;
    int m_socket = -1;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

class CVexoClient : public CVexoCacheBase {
public:
    void HandleMessage(std::unique_ptr<Message> message, uint32_t address, uint16_t port) override;
};

// The directory's address (network order) and port (host order) in force.
void GetCacheDirectory(uint32_t* address, uint16_t* port);

int StartCacheClient();
// 1 when it started the thread now.
int StartCacheThread(const uint8_t peerId[20]);
void StopCacheClient();
void SendCacheQuery(const uint8_t hash[20]);
// Copies the oldest answer's first 60 bytes: 1, or 0 when none (or the thread is not running).
int GetCacheAnswer(uint8_t out[CACHE_ANSWER_LENGTH]);
// The running client, for tests that drive its passes; null when none.
CVexoCacheBase* GetCacheClient();
