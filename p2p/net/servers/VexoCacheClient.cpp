/*
 * Runs a UDP query client on one worker thread, reached through free functions that share a single
 * global instance. SendCacheQuery builds a packet and puts it in the request queue; the worker's
 * Pass sends it, moves it to the in-flight list and resends it until an answer or the send limit
 * removes it. HandleMessage takes answers from the current directory and queues them for
 * GetCacheAnswer to poll. StartCacheClient has to come before StartCacheThread, and GetCacheAnswer
 * returns nothing until both have run. StopCacheClient undoes both.
 */
#include "p2p/net/servers/VexoCacheClient.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/servers/ServerWire.h"

namespace {

std::mutex g_lock;  // guards the client pointer, the flags and the peer id
CVexoCacheBase* g_client = nullptr;
bool g_created = false;
bool g_threadStarted = false;
uint8_t g_peerId[20] = {0};
// Atomic and outside g_lock, because the worker reads the pair on its passes and rewrites it when
// the directory redirects it.
std::atomic<uint32_t> g_directoryAddress{0};
std::atomic<uint16_t> g_directoryPort{80};
CEngineLock g_idLock;
// Becomes both the message's localId and the sequence in the packet, which is how an answer finds
// its query.
uint32_t g_nextId = 0;

void CurrentPeerId(uint8_t out[20]) {
    std::lock_guard<std::mutex> guard(g_lock);
    memcpy(out, g_peerId, 20);
}

}  // namespace

// Fields sit at fixed offsets in the datagram. The output is written only once the whole answer is
// accepted, and may be null when the caller just wants the test.
bool ParseCacheAnswer(const uint8_t* data, size_t length, CacheAnswer* out) {
    if (!data || length < CACHE_ANSWER_LENGTH || length > CACHE_MESSAGE_CAPACITY) return false;
    if (GetBE16(data + 2) != CACHE_QUERY_COMMAND) return false;
    CacheAnswer a;
    a.sequence = GetBE32(data + 4);
    a.result = data[8];
    memcpy(a.idTail, data + 20, 12);
    memcpy(a.hash, data + 32, 20);
    // Copied raw, not through the big-endian readers, so address and port stay in network order;
    // HandleMessage converts the port when it adopts them.
    memcpy(&a.address, data + 52, 4);
    memcpy(&a.port, data + 56, 2);
    a.udpFlag = data[58];
    a.peerType = data[59];
    if (out) *out = a;
    return true;
}

void GetCacheDirectory(uint32_t* address, uint16_t* port) {
    if (address) *address = g_directoryAddress.load();
    if (port) *port = g_directoryPort.load();
}

CVexoCacheBase::CVexoCacheBase() {
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

CVexoCacheBase::~CVexoCacheBase() {
    // The thread has to end before the descriptor is closed, since Pass uses m_socket without a
    // lock.
    StopThread();
    if (m_socket >= 0) close(m_socket);
}

void CVexoCacheBase::StartThread() {
    // A second call while the thread exists does nothing; assigning over a joinable std::thread
    // would terminate the process.
    if (m_thread.joinable()) return;
    // Set before the thread starts, since the loop tests it first and an earlier StopThread leaves
    // it false.
    m_running = true;
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "p2p-cacheclient");
        while (m_running.load()) {
            Pass();
            PauseMs(kPassMs);
        }
    });
}

void CVexoCacheBase::StopThread() {
    m_running = false;
    if (m_thread.joinable()) m_thread.join();
}

void CVexoCacheBase::Queue(std::unique_ptr<Message> message) {
    CEngineAutoLock guard(&m_requests.lock);
    m_requests.pending.push_back(std::move(message));
}

std::unique_ptr<Message> CVexoCacheBase::TakeAnswer() {
    CEngineAutoLock guard(&m_answers.lock);
    if (m_answers.pending.empty()) return nullptr;
    auto answer = std::move(m_answers.pending.front());
    m_answers.pending.pop_front();
    return answer;
}

size_t CVexoCacheBase::InFlightCount() {
    CEngineAutoLock guard(&m_requests.lock);
    return m_requests.inFlight.size();
}

size_t CVexoCacheBase::PendingCount() {
    CEngineAutoLock guard(&m_requests.lock);
    return m_requests.pending.size();
}

void CVexoCacheBase::Pass() {
    std::vector<uint8_t> buffer(65535);
    // At most 256 datagrams are taken per pass, so a steady stream cannot keep the sends below
    // from running.
    for (int i = 0; i < 256; ++i) {
        uint32_t address = 0;
        uint16_t port = 0;
        int n = ReceiveDatagram(m_socket, 0, buffer.data(), buffer.size(), &address, &port);
        if (n <= 0) break;
        // A Message holds 1024 bytes; answers are 60 and more, so a longer datagram is no answer of ours.
        if (n > CACHE_MESSAGE_CAPACITY) continue;
        auto message = std::make_unique<Message>();
        message->length = static_cast<uint16_t>(n);
        memcpy(message->bytes, buffer.data(), static_cast<size_t>(n));
        HandleMessage(std::move(message), address, port);
    }

    uint32_t now = VexoGetTickCount();
    uint8_t peerId[20];
    // Fetched before m_requests.lock is taken: SendCacheQuery holds g_lock while Queue takes the
    // queue lock, and the opposite order here could deadlock.
    CurrentPeerId(peerId);
    // Read after the receive loop, so a redirect handled there already applies to this pass's
    // sends.
    uint32_t directory = g_directoryAddress.load();
    uint16_t directoryPort = g_directoryPort.load();
    // Packets are copied out under the lock and sent after its release, so callers adding queries
    // do not wait on the socket.
    std::vector<std::vector<uint8_t>> outgoing;
    {
        CEngineAutoLock guard(&m_requests.lock);
        auto& inFlight = m_requests.inFlight;
        // Resends and new queries share one budget of 10: seven due resends leave room for three
        // new queries, ten leave none until a later pass.
        for (auto it = inFlight.begin(); it != inFlight.end() && outgoing.size() < kSendsPerPass;) {
            Message& m = **it;
            // Unsigned subtraction holds across the tick's wrap: lastSend 0xFFFFFFF0 and now 0x10
            // give 32 ms. A query aged exactly 5000 ms is not due yet.
            if (static_cast<uint32_t>(now - m.lastSend) <= kResendMs) {
                ++it;
                continue;
            }
            // The id goes in at send time; SendCacheQuery leaves bytes 8 to 27 zero.
            memcpy(m.bytes + 8, peerId, 20);
            ++m.sendCount;
            m.lastSend = now;
            outgoing.emplace_back(m.bytes, m.bytes + m.length);
            // sendCount includes the first send, so a query leaves the list with its tenth resend,
            // a little over 50 s after it first went out.
            if (m.sendCount >= kMaxSends) {
                it = inFlight.erase(it);
            } else {
                ++it;
            }
        }
        while (outgoing.size() < kSendsPerPass && !m_requests.pending.empty()) {
            auto m = std::move(m_requests.pending.front());
            m_requests.pending.pop_front();
            memcpy(m->bytes + 8, peerId, 20);
            ++m->sendCount;
            m->lastSend = now;
            outgoing.emplace_back(m->bytes, m->bytes + m->length);
            inFlight.push_back(std::move(m));
        }
    }
    for (const auto& packet : outgoing) SendDatagram(m_socket, directory, directoryPort, packet.data(), packet.size());
}

// Called from Pass with no queue lock held; it takes the request lock and the answer lock one
// after the other, not nested.
void CVexoClient::HandleMessage(std::unique_ptr<Message> message, uint32_t address, uint16_t port) {
    // Only the directory in force speaks for it.
    if (address != g_directoryAddress.load() || port != g_directoryPort.load()) return;
    CacheAnswer answer;
    if (!ParseCacheAnswer(message->bytes, message->length, &answer)) return;
    // Result 3 names another directory. The query stays in flight, so its next resend goes to the
    // new address, and no answer is queued for the caller.
    if (answer.result == 3) {
        g_directoryAddress = answer.address;
        g_directoryPort = ntohs(answer.port);
        WriteLog(3, "cache directory moved\n");
        return;
    }
    {
        CEngineAutoLock guard(&m_requests.lock);
        auto& inFlight = m_requests.inFlight;
        auto it = std::find_if(inFlight.begin(), inFlight.end(),
                               [&](const std::unique_ptr<Message>& m) { return m->localId == answer.sequence; });
        // A missing query does not stop the answer: a reply to the eleventh send arrives after the
        // query has left the list and is still queued below.
        if (it != inFlight.end()) inFlight.erase(it);
    }
    CEngineAutoLock guard(&m_answers.lock);
    m_answers.pending.push_back(std::move(message));
}

// Sets the directory from the settings on each call, which also discards an earlier redirect, but
// creates the client only once until StopCacheClient. ResolveServer runs before g_lock is taken,
// so other callers do not wait for it.
int StartCacheClient() {
    auto settings = GetEngineSettings();
    g_directoryAddress = ResolveServer(settings->cacheDirectoryHost.c_str(), settings->cacheDirectoryFallbackAddress);
    g_directoryPort = settings->cacheDirectoryPort;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_created) {
        g_created = true;
        g_client = new CVexoClient();
    }
    return 1;
}

// Returns 0 when there is no client, the thread was already started or the id is null. A later
// call cannot change the peer id until the client has been stopped and created again.
int StartCacheThread(const uint8_t peerId[20]) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_client || g_threadStarted || !peerId) return 0;
    g_threadStarted = true;
    memcpy(g_peerId, peerId, 20);
    g_client->StartThread();
    return 1;
}

void StopCacheClient() {
    CVexoCacheBase* client;
    {
        // The pointer is taken out under g_lock but deleted after its release: the destructor
        // joins the worker, and the worker takes g_lock in CurrentPeerId, so deleting under the
        // lock could deadlock.
        std::lock_guard<std::mutex> guard(g_lock);
        client = g_client;
        g_client = nullptr;
        g_created = false;
        g_threadStarted = false;
    }
    delete client;  // joins the thread
}

void SendCacheQuery(const uint8_t hash[20]) {
    if (!hash) return;
    auto message = std::make_unique<Message>();
    {
        CEngineAutoLock guard(&g_idLock);
        message->localId = g_nextId++;
    }
    // Length, command and sequence take 8 bytes, the peer id 20 and the hash 20, which makes 48.
    message->length = CACHE_QUERY_LENGTH;
    PutBE16(message->bytes, CACHE_QUERY_LENGTH);
    PutBE16(message->bytes + 2, CACHE_QUERY_COMMAND);
    PutBE32(message->bytes + 4, message->localId);
    memcpy(message->bytes + 28, hash, 20);
    message->lastSend = VexoGetTickCount();
    std::lock_guard<std::mutex> guard(g_lock);
    // With no client the query is discarded; with a client whose thread has not started it waits
    // in the queue.
    if (g_client) g_client->Queue(std::move(message));
}

int GetCacheAnswer(uint8_t out[CACHE_ANSWER_LENGTH]) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_client || !g_threadStarted || !out) return 0;
    auto answer = g_client->TakeAnswer();
    if (!answer) return 0;
    // All 60 bytes were received, since HandleMessage queues only datagrams that ParseCacheAnswer
    // has accepted.
    memcpy(out, answer->bytes, CACHE_ANSWER_LENGTH);
    return 1;
}

CVexoCacheBase* GetCacheClient() {
    std::lock_guard<std::mutex> guard(g_lock);
    // g_lock covers only the read of the pointer; the object lives until StopCacheClient deletes
    // it.
    return g_client;
}
