/*
 * Carries out the UDP multicast exchange that finds other engines with a task on the local
 * network. Init must succeed before anything is sent or read; Search then only sends, and whatever
 * comes back is picked up by later calls of Process, one datagram each, which either answers a
 * request or stores the answering engine in the peer cache. One plain mutex covers the socket and
 * both hooks and stays held through Process's wait and the hook calls, so a hook must not call
 * back into this object's locking methods.
 */
#include "p2p/net/servers/LanSearch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/servers/ServerWire.h"

namespace {

std::mutex g_instanceLock;
std::unique_ptr<CLanSearch> g_instance;

// The text after key (within the datagram), or null.
const char* FindKey(const std::string& text, const char* key) {
    // The first occurrence anywhere in the text counts; the key need not start a line. The pointer
    // belongs to text and dies with it.
    size_t at = text.find(key);
    return at == std::string::npos ? nullptr : text.c_str() + at + strlen(key);
}

// Accepts a null p, so FindKey's result can be passed straight in. The 40 digits may be followed
// by anything; out stays untouched unless all of them are hexadecimal.
bool ReadHash(const char* p, uint8_t out[20]) {
    if (!p || strlen(p) < 40) return false;
    for (int i = 0; i < 40; ++i) {
        if (!isxdigit(static_cast<unsigned char>(p[i]))) return false;
    }
    // In the datagram the digits run straight into the following line, so a terminated copy is
    // what HexToHash gets.
    char hex[41];
    memcpy(hex, p, 40);
    hex[40] = 0;
    HexToHash(hex, out);
    return true;
}

}  // namespace

// The kind is set last: every early return leaves kNone, which Process ignores, even if some
// fields were already filled.
LanMessage ParseLanMessage(const char* data, size_t length) {
    LanMessage message;
    if (!data || length == 0) return message;
    // The received bytes carry no terminator, and a zero byte inside them ends the text, so string
    // searches and the C-style scans below see the same end.
    std::string text(data, strnlen(data, length));
    bool request = text.find(LAN_SEARCH_REQUEST_LINE) != std::string::npos;
    bool answer = !request && text.find(LAN_SEARCH_ANSWER_LINE) != std::string::npos;
    if (!request && !answer) return message;
    if (!ReadHash(FindKey(text, "HASH:"), message.hash)) return message;
    if (answer) {
        if (const char* id = FindKey(text, "ID:")) {
            // peerId has 21 zeroed bytes and at most 20 are copied, so it stays terminated.
            size_t n = strnlen(id, 20);
            memcpy(message.peerId, id, n);
        }
        if (const char* ip = FindKey(text, "IP:")) {
            char dotted[16] = {0};
            size_t n = 0;
            while (n < 15 && (isdigit(static_cast<unsigned char>(ip[n])) || ip[n] == '.')) ++n;
            memcpy(dotted, ip, n);
            in_addr parsed{};
            if (inet_pton(AF_INET, dotted, &parsed) == 1) message.address = parsed.s_addr;
        }
        if (const char* port = FindKey(text, "PORT:")) {
            uint32_t value = 0;
            // Stopping after six digits keeps value at 999999 or less, so it cannot overflow;
            // "70000" is read whole and then becomes 0 for being above 65535.
            for (int i = 0; i < 6 && isdigit(static_cast<unsigned char>(port[i])); ++i) value = value * 10 + (port[i] - '0');
            message.port = value <= 65535 ? value : 0;
        }
    }
    message.kind = request ? LanMessage::kRequest : LanMessage::kAnswer;
    return message;
}

std::string BuildLanRequest(const uint8_t hash[20]) {
    return std::string(LAN_SEARCH_REQUEST_LINE) + "\r\nHASH:" + HashToHex(hash) + "\r\n\r\n";
}

std::string BuildLanAnswer(const uint8_t hash[20], const uint8_t peerId[20], uint32_t address, uint16_t port) {
    char ip[16];
    IpToString(address, ip);
    char text[256];
    // The precision in %.20s is needed because a peer id is 20 raw bytes without a terminator.
    // With a 40-digit hash the text is at most 123 characters, well inside the buffer.
    snprintf(text, sizeof text, "%s\r\nHASH:%s\r\nID:%.20s\r\nIP:%.15s\r\nPORT:%d\r\n\r\n", LAN_SEARCH_ANSWER_LINE,
             HashToHex(hash).c_str(), reinterpret_cast<const char*>(peerId), ip, port);
    return text;
}

bool IsPrivateAddress(uint32_t address) {
    uint32_t a = ntohl(address);
    return (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 || (a >> 16) == 0xA9FE || (a >> 24) == 127;
}

CLanSearch* CLanSearch::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<CLanSearch>();
    return g_instance.get();
}

// Pointers handed out by Instance() dangle after this; the next Instance() call builds a new,
// unstarted object.
void CLanSearch::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    g_instance.reset();
}

CLanSearch::CLanSearch() = default;

CLanSearch::~CLanSearch() { Close(); }

int CLanSearch::Init() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_notStarted.load()) return 1;
    auto settings = GetEngineSettings();
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return 0;
    // A TTL of 3 lets the multicast cross at most two routers.
    unsigned char ttl = 3;
    unsigned char loop = settings->lanMulticastLoop ? 1 : 0;
    int one = 1;
    timeval timeout{0, 100000};
    ip_mreq group{};
    group.imr_multiaddr.s_addr = settings->lanGroupAddress;
    // INADDR_ANY leaves the choice of the multicast interface to the system.
    group.imr_interface.s_addr = htonl(INADDR_ANY);
    sockaddr_in any = MakeSockAddr(htonl(INADDR_ANY), settings->lanPort);
    // Several engines on one host (loop on) share the port.
    bool ok = setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 &&
              setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0 &&
              setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
              bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
              setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0 &&
              setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0 &&
              setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    // The chain stops at the first step that fails, so errno still belongs to that step when it is
    // logged, before close() can change it.
    if (!ok) {
        WriteLog(1, "lan search init failed %d\n", errno);
        close(fd);
        return 0;
    }
    // The socket is stored before the flag is cleared, because IsStarted() reads the flag without
    // the lock.
    m_socket = fd;
    m_notStarted = false;
    return 1;
}

void CLanSearch::Search(const uint8_t hash[20]) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_notStarted.load() || !hash) return;
    std::string request = BuildLanRequest(hash);
    WriteLog(3, "request local source %s\n", HashToHex(hash).c_str());
    auto settings = GetEngineSettings();
    SendDatagram(m_socket, settings->lanGroupAddress, settings->lanPort, request.data(), request.size());
}

void CLanSearch::SetTaskCheck(std::function<bool(const uint8_t hash[20])> check) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_taskCheck = std::move(check);
}

void CLanSearch::SetAnswerIdentity(std::function<void(uint8_t id[20], uint32_t* address, uint16_t* port)> identity) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_identity = std::move(identity);
}

// The caller must hold m_lock. A set hook replaces the task manager entirely, and a missing task
// manager counts as not holding the task.
bool CLanSearch::holdsTask(const uint8_t hash[20]) {
    if (m_taskCheck) return m_taskCheck(hash);
    CTaskMgr* tasks = CTaskMgrInterFace::Instance();
    return tasks && tasks->HasTask(hash);
}

void CLanSearch::Process(int waitMs) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_notStarted.load()) return;
    char buffer[1025];
    uint32_t sender = 0;
    uint16_t senderPort = 0;
    int n = ReceiveDatagram(m_socket, waitMs, reinterpret_cast<uint8_t*>(buffer), 1024, &sender, &senderPort);
    if (n <= 0) return;
    // ReceiveDatagram reports the full length of a cut datagram: for one of 1500 bytes n is 1500
    // while only 1024 were stored, and this keeps the parser inside the buffer.
    if (n > 1024) n = 1024;
    LanMessage message = ParseLanMessage(buffer, static_cast<size_t>(n));
    if (message.kind == LanMessage::kRequest) {
        if (!IsPrivateAddress(sender) || !holdsTask(message.hash)) return;
        uint8_t id[20];
        uint32_t address = CurrentLocalAddress();
        // The port peers reach this engine on: the one its listen socket holds.
        uint16_t port = g_listenPort.load();
        // The hook receives address and port already filled with the defaults, so it may change
        // just one of them. Without a hook, the tracker agent supplies the id, and the engine's
        // own id serves when there is no agent.
        if (m_identity) {
            m_identity(id, &address, &port);
        } else if (ITrackerAgent* tracker = CTrackerInterface::Instance()) {
            tracker->GetPeerId(id);
        } else {
            GetEnginePeerId(id);
        }
        std::string answer = BuildLanAnswer(message.hash, id, address, port);
        SendDatagram(m_socket, sender, senderPort, answer.data(), answer.size());
        WriteLog(3, "response multicast request %s\n", HashToHex(message.hash).c_str());
    } else if (message.kind == LanMessage::kAnswer) {
        // The answer speaks only for its own sender; a missing port (0) is left to the peer cache.
        if (message.address != sender || !holdsTask(message.hash)) return;
        IMsgPool* pool = CMsgPoolInterface::Instance();
        if (!pool) return;
        uint8_t tail[12] = {0};
        size_t idLength = strlen(message.peerId);
        // The cache gets the last 12 characters of the id: for a full 20-character id those from
        // offset 8 on. A shorter id than 12 leaves the tail all zero.
        if (idLength >= 12) memcpy(tail, message.peerId + idLength - 12, 12);
        // The parser holds the port in host order and caps it at 65535, so the cast loses nothing;
        // the pool is given network order.
        pool->CacheOnePeer(message.hash, tail, message.address, htons(static_cast<uint16_t>(message.port)), 0, 3, 0);
        char ip[16];
        IpToString(message.address, ip);
        WriteLog(3, "add local peer ip %s, hash %s\n", ip, HashToHex(message.hash).c_str());
    }
}

// Can be called repeatedly, and waits for a running Process to release the lock. Closing the
// socket also ends the group membership, and Init can start the object again afterwards.
void CLanSearch::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_notStarted = true;
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
}
