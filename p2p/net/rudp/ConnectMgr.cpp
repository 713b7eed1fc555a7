/*
 * Keeps one CConnection for each combination of remote address, port and local socket, and routes
 * datagrams, sends and time-outs to it. OnRecv brings datagrams in, Post queues events that
 * GetData hands out, and SendDatagram sends through the configured sender. Start must come before
 * Connect and OnRecv, which do nothing while m_running is false. m_lock guards the table; a closed
 * connection stays in it until a time-out pass removes it or a new connect request takes its
 * place. ConnectPeer chooses by the NAT types of both sides whether to connect, to ask through the
 * tracker, or both.
 */
#include "p2p/net/rudp/ConnectMgr.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "p2p/core/EngineLog.h"
#include "p2p/net/rudp/Connection.h"
#include "p2p/net/rudp/TudpTracker.h"
#include "p2p/net/rudp/UdpPacket.h"
#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/UdpSock.h"

namespace {

// Until SetEngineNatType is called the type is 7, so the branches of ConnectPeer for own types 0
// to 3 do not apply.
std::atomic<int> g_natType{7};

constexpr uint16_t kTrackerPort = 80;
constexpr uint32_t kPassMs = 100;

// The parse comes first, so the header's fields are looked at only when the data held a whole
// header. A connect packet with a sequence or acknowledgement other than 0 does not count as a
// request.
bool isConnectRequest(const char* data, int length) {
    TudpHeader header;
    return ParseTudpHeader(data, length, &header) && header.type == TUDP_CONNECT && header.sequence == 0 &&
           header.acknowledgement == 0;
}

}  // namespace

int GetEngineNatType() { return g_natType.load(); }
void SetEngineNatType(int type) { g_natType.store(type); }

// Writes an 8-byte header with length and command, high byte first, and then the three 20-byte
// fields at 8, 28 and 48. The high byte of the length is fixed at 0, so the request length has to
// stay below 256. The memset leaves the unused header bytes at 0.
void BuildTrackerConnectRequest(const uint8_t ownId[20], const uint8_t hash[20], const uint8_t peerId[20],
                                uint8_t out[TUDP_TRACKER_REQUEST_LENGTH]) {
    memset(out, 0, TUDP_TRACKER_REQUEST_LENGTH);
    out[0] = 0;
    out[1] = TUDP_TRACKER_REQUEST_LENGTH;
    out[2] = static_cast<uint8_t>(TUDP_TRACKER_CONNECT_COMMAND >> 8);
    out[3] = static_cast<uint8_t>(TUDP_TRACKER_CONNECT_COMMAND & 0xFF);
    memcpy(out + 8, ownId, 20);
    memcpy(out + 28, hash, 20);
    memcpy(out + 48, peerId, 20);
}

CConnectMgr::CConnectMgr() : CConnectMgr(Options{}) {}

CConnectMgr::CConnectMgr(Options options) : m_options(std::move(options)) {
    // Callers may supply their own sender and pause; an empty one gets the real socket send or
    // sleep here, so later code calls both without a check.
    if (!m_options.sender) {
        m_options.sender = [](int socket, uint32_t ip, uint16_t port, const char* data, int length) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = ip;
            to.sin_port = port;
            // The :: is needed: without it the name would find the member SendDatagram, which
            // takes a key.
            return ::SendDatagram(socket, to, data, length);
        };
    }
    if (!m_options.pause) {
        m_options.pause = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    }
}

// Stop joins the time-out thread first, so no pass is walking the table while it is cleared.
CConnectMgr::~CConnectMgr() {
    Stop();
    CEngineAutoLock guard(&m_lock);
    m_connections.clear();
}

void CConnectMgr::Install() {
    CTudpInterface::SetFactory([] { return std::make_unique<CConnectMgr>(); });
}

CConnectMgr* CConnectMgr::Get() { return dynamic_cast<CConnectMgr*>(CTudpInterface::Instance()); }

CFragmentPool* CConnectMgr::Queue() {
    return m_options.queue ? m_options.queue : CFragmentPool::TudpInstance();
}

// The exchange lets only the first of several calls start the thread; later ones just return 1.
// With timeoutThread off nobody runs the passes here, and CheckTimeouts has to be called from
// outside.
int CConnectMgr::Start() {
    if (m_running.exchange(true)) return 1;
    if (m_options.timeoutThread) {
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "p2p-rudp");
            timeoutProc();
        });
    }
    return 1;
}

int CConnectMgr::Stop() {
    m_running.store(false);
    {
        // Taking m_wakeLock after the flag is cleared closes a gap: the time-out thread holds it
        // from testing the flag until it sleeps, so the notification cannot fall between the two
        // and be lost.
        std::lock_guard<std::mutex> guard(m_wakeLock);
        m_wake.notify_all();
    }
    // A thread cannot join itself, so a Stop called on the time-out thread only clears the flag
    // and returns.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    return 0;
}

void CConnectMgr::timeoutProc() {
    WriteLog(3, "thread CConnectMgr::TimeOutProc start\n");
    while (m_running.load()) {
        CheckTimeouts();
        // One pass every 100 ms; stopping cuts the pause short.
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_wake.wait_for(lock, std::chrono::milliseconds(kPassMs), [this] { return !m_running.load(); });
    }
    WriteLog(3, "thread CConnectMgr::TimeOutProc stop\n");
}

// The state is tested before CheckTimeout runs, so a connection that closes during this pass stays
// in the table until the next one. The whole pass holds m_lock.
void CConnectMgr::CheckTimeouts() {
    CEngineAutoLock guard(&m_lock);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->second->State() == TUDP_CLOSED) {
            // erase returns the entry behind the removed one, which is why the loop head does not
            // advance the iterator.
            it = m_connections.erase(it);
            continue;
        }
        it->second->CheckTimeout();
        ++it;
    }
}

// 1 says that a new connection was entered and told to connect, not that it is up. 0 means the
// manager is not running or the key is taken.
int CConnectMgr::Connect(const _KEY& key) {
    if (!m_running.load()) return 0;
    CEngineAutoLock guard(&m_lock);
    // A closed connection keeps its key until the next time-out pass removes it.
    if (m_connections.count(key)) return 0;
    AutoPtr<CConnection> connection;
    connection.Attach(new CConnection(this, key));
    m_connections[key] = connection;
    connection->Connect();
    return 1;
}

int CConnectMgr::Close(const _KEY& key) {
    // The reference from Find keeps the object alive after m_lock is released, even if a time-out
    // pass drops its entry in the meantime. Closing does not remove the entry itself.
    AutoPtr<CConnection> connection = Find(key);
    if (!connection) return 0;
    connection->SendClose();
    return 1;
}

void CConnectMgr::OnRecv(uint32_t ip, uint16_t port, int32_t id, const char* data, int32_t length) {
    if (!m_running.load() || !data || length <= 0) return;
    _KEY key;
    key.ip = ip;
    key.port = port;
    key.id = id;
    CEngineAutoLock guard(&m_lock);
    auto it = m_connections.find(key);
    if (it != m_connections.end() && it->second->State() != TUDP_CLOSED) {
        AutoPtr<CConnection> connection = it->second;
        connection->OnRecv(data, length);
        return;
    }
    // Only a connect request opens a connection; anything else from an unknown sender is dropped.
    if (!isConnectRequest(data, length)) return;
    AutoPtr<CConnection> connection;
    connection.Attach(new CConnection(this, key));
    // This may replace a closed connection with the same key, so a peer that connects anew need
    // not wait for the next time-out pass, as a local Connect does.
    m_connections[key] = connection;
    connection->OnRecv(data, length);
}

int CConnectMgr::Send(const _KEY& key, const char* data, int length) {
    AutoPtr<CConnection> connection = Find(key);
    if (!connection) return -1;
    return connection->Send(data, length);
}

int CConnectMgr::GetData(fragment* out, int32_t* capacity) {
    return Queue()->Pop(out, capacity) == 1 ? 1 : 0;
}

int CConnectMgr::GetEvent(pthread_cond_t** cond, pthread_mutex_t** mutex) {
    return Queue()->GetEvent(cond, mutex);
}

void CConnectMgr::SetTracker(ITudpTracker* tracker) { m_tracker.store(tracker); }

void CConnectMgr::Post(const _KEY& key, uint8_t event, const char* data, int length) {
    Queue()->Push(key.ip, key.port, key.id, event, data, length);
}

int CConnectMgr::SendDatagram(const _KEY& key, const char* data, int length) {
    // The key's id doubles as the descriptor of the local socket to send from.
    return m_options.sender(key.id, key.ip, key.port, data, length);
}

AutoPtr<CConnection> CConnectMgr::Find(const _KEY& key) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_connections.find(key);
    return it == m_connections.end() ? AutoPtr<CConnection>() : it->second;
}

size_t CConnectMgr::ConnectionCount() {
    CEngineAutoLock guard(&m_lock);
    return m_connections.size();
}

int CConnectMgr::StateOf(const _KEY& key) {
    AutoPtr<CConnection> connection = Find(key);
    return connection ? connection->State() : -1;
}

// Without a tracker it returns null and leaves the buffer unwritten, so callers must test the
// result before they send. The buffer has to hold TUDP_TRACKER_REQUEST_LENGTH bytes.
ITudpTracker* CConnectMgr::trackerRequest(const uint8_t hash[20], const uint8_t peerId[20], uint8_t* request) {
    ITudpTracker* tracker = m_tracker.load();
    if (!tracker) return nullptr;
    uint8_t ownId[20];
    tracker->GetPeerId(ownId);
    BuildTrackerConnectRequest(ownId, hash, peerId, request);
    return tracker;
}

void CConnectMgr::requestThroughTracker(const uint8_t hash[20], const uint8_t peerId[20]) {
    uint8_t request[TUDP_TRACKER_REQUEST_LENGTH];
    if (ITudpTracker* tracker = trackerRequest(hash, peerId, request))
        tracker->SendRequest(request, TUDP_TRACKER_REQUEST_LENGTH, 1);
}

void CConnectMgr::announceFromSocket(int socket, const uint8_t hash[20], const uint8_t peerId[20]) {
    uint8_t request[TUDP_TRACKER_REQUEST_LENGTH];
    ITudpTracker* tracker = trackerRequest(hash, peerId, request);
    if (!tracker) return;
    uint32_t trackerIp = tracker->GetTrackerIP();
    // Four copies from the link's own socket open the mapping the tracker's relay will use.
    static const uint32_t pauses[] = {10, 20, 30};
    // With the default pause the copies leave after about 0, 10, 30 and 60 ms, and the calling
    // thread is blocked for that time. No pause follows the last copy, which also keeps the index
    // within the three entries.
    for (int i = 0; i < 4; ++i) {
        m_options.sender(socket, trackerIp, htons(kTrackerPort), reinterpret_cast<const char*>(request),
                         TUDP_TRACKER_REQUEST_LENGTH);
        if (i < 3) m_options.pause(pauses[i]);
    }
}

// The order of the tests matters, because earlier ones take cases that later ones would match too.
// Own 2 with peer 7 stops at the opener branch and never reaches the test for peer 7; own 3 with
// peer 3 passes them all down to the last, which announces and connects. A result of 0 does not
// mean that nothing happened: in three branches a request went to the tracker and no connection
// was started here.
int CConnectMgr::ConnectPeer(int socket, uint32_t ip, uint16_t port, int peerNatType, const uint8_t hash[20],
                             const uint8_t peerId[20]) {
    _KEY key;
    key.ip = ip;
    key.port = port;
    key.id = socket;
    ITudpTracker* tracker = m_tracker.load();
    bool loggedIn = tracker && tracker->GetLoginStatus() == 1;
    int own = GetEngineNatType();
    int peer = peerNatType;
    // Type 1 is the only peer type tried without a tracker login; the others need its relay, so
    // they end at the next line.
    if (peer == 1 && !loggedIn) return Connect(key);
    if (!loggedIn) return 0;
    if (own == 0) {
        requestThroughTracker(hash, peerId);
        return 0;
    }
    // Reached only when logged in and with an own type other than 0, since own 0 has already gone
    // through the tracker, even for a peer of type 1.
    if (peer == 1) return Connect(key);
    // The single byte leaves from the link's own socket, so that this side's NAT makes an entry
    // for the peer. No connection is entered here; OnRecv makes one if the peer's connect request
    // arrives.
    if (own == 2 && peer >= 3) {
        static const char opener = '0';
        m_options.sender(socket, ip, port, &opener, 1);
        requestThroughTracker(hash, peerId);
        return 0;
    }
    if (own == 1) {
        requestThroughTracker(hash, peerId);
        return 0;
    }
    if (peer == 7) {
        announceFromSocket(socket, hash, peerId);
        return Connect(key);
    }
    if (peer == 2) {
        requestThroughTracker(hash, peerId);
        return Connect(key);
    }
    // Own 2 was already caught above for this peer type, so of the own types 0 to 3 only 3 gets
    // here. Own 7 with peer 3 falls through to 0 without sending anything.
    if (peer == 3 && own <= 3) {
        announceFromSocket(socket, hash, peerId);
        return Connect(key);
    }
    return 0;
}
