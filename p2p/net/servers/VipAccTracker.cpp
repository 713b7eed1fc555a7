/*
 * Asks a directory server over UDP about 20-byte hashes and collects its replies for the caller to
 * poll. AddAccRequest and AddSearchRequest put packets in the send queue; Pass resends the front
 * of the sent queue when due, sends one new packet and moves it there, then reads one datagram. A
 * record that matches a sent request goes through handleRecord, which queues a reply for
 * GetResponse or switches to another directory. Run opens the socket and has to come before Pass
 * can exchange anything; Stop ends the thread and empties the three queues, each of which has its
 * own lock.
 */
#include "p2p/net/servers/VipAccTracker.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/servers/ServerWire.h"

namespace {
std::mutex g_instanceLock;
std::unique_ptr<CVIPACCTracker> g_instance;
// Shared by all instances, so two trackers do not hand out the same sequence until the counter
// wraps.
std::atomic<uint32_t> g_sequence{1};
}  // namespace

// Read back from the packet itself, so a reply is matched against exactly what was sent. The
// 8-byte header must be in place, which queueRequest sees to before it queues a message.
uint32_t VIPACCSendMsg::Sequence() const { return GetBE32(packet.data() + 4); }
uint16_t VIPACCSendMsg::Command() const { return GetBE16(packet.data() + 2); }

std::vector<VipAccRecord> ParseVipAccRecords(const uint8_t* data, size_t length) {
    std::vector<VipAccRecord> records;
    // The offset advances only after a whole record was left, so it cannot pass the length and the
    // subtraction cannot wrap. A short tail is ignored, and null data gives an empty list.
    for (size_t at = 0; data && length - at >= VIPACC_RECORD_LENGTH && at < length; at += VIPACC_RECORD_LENGTH) {
        const uint8_t* r = data + at;
        VipAccRecord record;
        record.length = GetBE16(r);
        record.command = GetBE16(r + 2);
        record.sequence = GetBE32(r + 4);
        record.status = GetBE32(r + 8);
        // Byte 12 is read twice: as the signed result of a search reply and as the first byte of
        // the hash in a server reply. handleRecord picks the reading by command.
        record.searchResult = static_cast<int8_t>(r[12]);
        memcpy(record.hash, r + 12, 20);
        memcpy(record.peerId, r + 32, 20);
        // Address and port are copied raw and stay in network order.
        memcpy(&record.address, r + 52, 4);
        memcpy(&record.port, r + 56, 2);
        record.nat = r[58];
        records.push_back(record);
    }
    return records;
}

// Creates the tracker on first use but does not start it; Run is still needed. The pointer is
// valid until FreeInstance.
CVIPACCTracker* CVIPACCTracker::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<CVIPACCTracker>();
    return g_instance.get();
}

// Destroying the instance joins its thread, so this can wait for a pass to finish while
// g_instanceLock is held.
void CVIPACCTracker::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    g_instance.reset();
}

CVIPACCTracker::CVIPACCTracker() : CVIPACCTracker(Options{}) {}
CVIPACCTracker::CVIPACCTracker(Options options) : m_options(options) {}

CVIPACCTracker::~CVIPACCTracker() { Stop(); }

uint32_t CVIPACCTracker::GetSeq() { return g_sequence.fetch_add(1); }

// Set the source before adding requests: queueRequest reads it through peerId without a lock.
void CVIPACCTracker::SetPeerIdSource(std::function<void(uint8_t out[20])> source) {
    m_peerIdSource = std::move(source);
}

void CVIPACCTracker::peerId(uint8_t out[20]) {
    // Zeroed first, so with neither a source nor a tracker agent the id is 20 zero bytes. A source
    // that is set takes precedence over the agent.
    memset(out, 0, 20);
    if (m_peerIdSource) {
        m_peerIdSource(out);
    } else if (ITrackerAgent* tracker = CTrackerInterface::Instance()) {
        tracker->GetPeerId(out);
    }
}

// Returns 1 at once when already running. When the socket cannot be opened it returns 0 with
// m_running still false, so Run may be tried again.
int CVIPACCTracker::Run() {
    if (m_running.load()) return 1;
    auto settings = GetEngineSettings();
    m_directory = ResolveServer(settings->accDirectoryHost.c_str(), settings->accDirectoryFallbackAddress);
    m_directoryPort = settings->accDirectoryPort;
    m_socket = OpenUdpSocket(0, 0);
    if (m_socket < 0) return 0;
    m_running = true;
    // Without the thread option nothing calls Pass here, and the owner has to drive it.
    if (m_options.thread) {
        m_thread = std::thread([this] {
            WriteLog(3, "start vip acc server thread %d\n", 0);
            while (m_running.load()) {
                // m_running is tested only between rounds, so Stop may have to wait out both the
                // receive and the pause, about 1.1 s.
                Pass(1000);
                PauseMs(100);
            }
        });
    }
    WriteLog(3, "vipacctracker run ok\n");
    return 1;
}

int CVIPACCTracker::Stop() {
    m_running = false;
    // The thread ends before its socket closes.
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
    {
        // Each queue is emptied under its own lock, as other threads may still be adding requests
        // or polling.
        CEngineAutoLock guard(&m_sendLock);
        m_sendQueue.clear();
    }
    {
        CEngineAutoLock guard(&m_sentLock);
        m_sentQueue.clear();
    }
    CEngineAutoLock guard(&m_replyLock);
    m_replies.clear();
    return 1;
}

void CVIPACCTracker::queueRequest(uint16_t command, const uint8_t hash[20]) {
    auto message = std::make_unique<VIPACCSendMsg>();
    // A server request carries 8 bytes after the hash, 48 to 55, which stay zero; a search request
    // ends with the hash at byte 48.
    size_t length = command == VIPACC_SERVER_REQUEST ? 56 : 48;
    message->packet.assign(length, 0);
    PutBE16(message->packet.data(), static_cast<uint16_t>(length));
    PutBE16(message->packet.data() + 2, command);
    PutBE32(message->packet.data() + 4, GetSeq());
    // Filled in before m_sendLock is taken, so the source callback does not run under the lock.
    // Resends carry this same id.
    peerId(message->packet.data() + 8);
    memcpy(message->packet.data() + 28, hash, 20);
    message->lastSend = VexoGetTickCount();
    CEngineAutoLock guard(&m_sendLock);
    m_sendQueue.push_back(std::move(message));
}

int CVIPACCTracker::AddAccRequest(const uint8_t hash[20]) {
    if (!m_running.load() || !hash) return 0;
    queueRequest(VIPACC_SERVER_REQUEST, hash);
    return 1;
}

// Unlike AddAccRequest, this does not require a running tracker: a search queued before Run waits
// for the first Pass.
int CVIPACCTracker::AddSearchRequest(const uint8_t hash[20]) {
    if (!hash) return 0;
    queueRequest(VIPACC_SEARCH_REQUEST, hash);
    return 1;
}

int CVIPACCTracker::CancelAccRequest(const uint8_t hash[20]) {
    if (!hash) return 0;
    CEngineAutoLock sendGuard(&m_sendLock);
    // The command is compared too, so a queued search for the same hash is left alone. The hash
    // starts at byte 28, after the 8-byte header and the 20-byte peer id.
    auto it = std::find_if(m_sendQueue.begin(), m_sendQueue.end(), [&](const auto& m) {
        return m->Command() == VIPACC_SERVER_REQUEST && memcmp(m->packet.data() + 28, hash, 20) == 0;
    });
    if (it == m_sendQueue.end()) return 0;
    uint32_t sequence = (*it)->Sequence();
    {
        CEngineAutoLock sentGuard(&m_sentLock);
        auto sent = std::find_if(m_sentQueue.begin(), m_sentQueue.end(),
                                 [&](const auto& m) { return m->Sequence() == sequence; });
        if (sent != m_sentQueue.end()) m_sentQueue.erase(sent);
    }
    {
        CEngineAutoLock replyGuard(&m_replyLock);
        auto reply = std::find_if(m_replies.begin(), m_replies.end(),
                                  [&](const VIPACCMsgRespond& r) { return ntohl(r.sequence) == sequence; });
        if (reply != m_replies.end()) m_replies.erase(reply);
    }
    m_sendQueue.erase(it);
    return 1;
}

// Polls without waiting. Replies come out in the order they arrived, each handed out once; on 0
// the output is left untouched.
int CVIPACCTracker::GetResponse(VIPACCMsgRespond* out) {
    if (!m_running.load() || !out) return 0;
    CEngineAutoLock guard(&m_replyLock);
    if (m_replies.empty()) return 0;
    *out = m_replies.front();
    m_replies.pop_front();
    return 1;
}

size_t CVIPACCTracker::SentCount() {
    CEngineAutoLock guard(&m_sentLock);
    return m_sentQueue.size();
}

void CVIPACCTracker::Pass(int waitMs) {
    uint32_t now = VexoGetTickCount();
    uint32_t directory = m_directory.load();
    uint16_t port = m_directoryPort.load();
    {
        CEngineAutoLock guard(&m_sentLock);
        // Only the front request is considered. It keeps its place after a resend until it is
        // answered or reaches kMaxSends, and then the next one gets its turn. The unsigned
        // subtraction keeps the age right when the tick wraps.
        if (!m_sentQueue.empty() && static_cast<uint32_t>(now - m_sentQueue.front()->lastSend) > kResendMs) {
            auto& first = *m_sentQueue.front();
            SendDatagram(m_socket, directory, port, first.packet.data(), first.packet.size());
            ++first.sendCount;
            first.lastSend = now;
            // sendCount includes the first send made below, so kMaxSends limits all sends and not
            // just the resends.
            if (first.sendCount >= kMaxSends) m_sentQueue.pop_front();
        }
    }
    {
        CEngineAutoLock guard(&m_sendLock);
        // One new request leaves per pass, so three queued requests need three passes.
        if (!m_sendQueue.empty()) {
            auto message = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
            SendDatagram(m_socket, directory, port, message->packet.data(), message->packet.size());
            ++message->sendCount;
            message->lastSend = now;
            // Taken while m_sendLock is held, the same order as in CancelAccRequest; reversing it
            // in one place could deadlock the two.
            CEngineAutoLock sentGuard(&m_sentLock);
            m_sentQueue.push_back(std::move(message));
        }
    }
    uint8_t buffer[1024];
    uint32_t from = 0;
    uint16_t fromPort = 0;
    // A reported length above the buffer's is refused below, so the parser does not read past the
    // 1024 bytes.
    int n = ReceiveDatagram(m_socket, waitMs, buffer, sizeof buffer, &from, &fromPort);
    // Only the directory in force speaks for it.
    if (n <= 0 || n > static_cast<int>(sizeof buffer) || from != m_directory.load() || fromPort != m_directoryPort.load()) {
        return;
    }
    for (const auto& record : ParseVipAccRecords(buffer, static_cast<size_t>(n))) handleRecord(record);
}

void CVIPACCTracker::handleRecord(const VipAccRecord& record) {
    std::unique_ptr<VIPACCSendMsg> request;
    {
        CEngineAutoLock guard(&m_sentLock);
        auto it = std::find_if(m_sentQueue.begin(), m_sentQueue.end(),
                               [&](const auto& m) { return m->Sequence() == record.sequence; });
        // Sequence and command both have to match. A repeated reply finds no request, since the
        // first one removed it, so a request yields at most one reply.
        if (it == m_sentQueue.end() || (*it)->Command() != record.command) return;
        // Ownership moves out of the queue, so the packet can still be read once the lock is
        // released.
        request = std::move(*it);
        m_sentQueue.erase(it);
    }
    VIPACCMsgRespond reply;
    reply.length = record.length;
    reply.command = record.command;
    // Handed to the caller in network order; CancelAccRequest converts it back before comparing.
    reply.sequence = htonl(record.sequence);
    if (record.command == VIPACC_SEARCH_REQUEST) {
        // The signed byte is widened, so 0xFF arrives as -1.
        reply.status = record.searchResult;
        // The hash comes from the request, because in a search record the result sits where the
        // hash would begin.
        memcpy(reply.hash, request->packet.data() + 28, 20);
    } else if (record.command == VIPACC_SERVER_REQUEST) {
        // Status 5 names another directory and is not a result, so no reply is queued. The address
        // is kept in network order and the port converted to host order, as Pass expects for its
        // sends and its sender check.
        if (record.status == 5) {
            m_directory = record.address;
            m_directoryPort = ntohs(record.port);
            return;
        }
        reply.status = static_cast<int32_t>(record.status);
        memcpy(reply.hash, record.hash, 20);
        memcpy(reply.peerId, record.peerId, 20);
        reply.address = record.address;
        reply.port = record.port;
        reply.nat = record.nat;
    } else {
        return;
    }
    CEngineAutoLock guard(&m_replyLock);
    m_replies.push_back(reply);
}
