#include "p2p/net/servers/UserSession.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/net/Scramble.h"
#include "p2p/net/servers/MemberFraming.h"
#include "p2p/net/servers/ServerWire.h"

namespace {

std::atomic<uint32_t> g_sequence{1};
std::mutex g_serverLock;
std::string g_serverHost;
uint32_t g_serverAddress = 0;

size_t WidthOf(uint16_t type) {
    switch (type) {
        case BLOCK_TYPE_SHORT:
            return 2;
        case BLOCK_TYPE_INT:
            return 4;
        case BLOCK_TYPE_INT64:
            return 8;
        default:
            return 0;
    }
}

}  // namespace

uint16_t GetTypeWithID(uint16_t id) {
    switch (id) {
        case 5: case 31: case 37: case 38: case 81: case 82:
            return BLOCK_TYPE_SHORT;
        case 4: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 21: case 22:
        case 23: case 24: case 25: case 27: case 29: case 30: case 41: case 42: case SDT_result:
            return BLOCK_TYPE_INT;
        case 20:
            return BLOCK_TYPE_INT64;
        case 1: case 2: case 3: case 6: case 17: case 18: case 19: case 28:
            return BLOCK_TYPE_STRING;
        default:
            WriteLog(3, "GetTypeWithID wrong,id = %d\n", id);
            return BLOCK_TYPE_STRING;
    }
}

bool ParseCloudReplyBlocks(const uint8_t* body, size_t length, std::vector<CBlockData>& blocks) {
    size_t offset = 0;
    while (offset < length) {
        const size_t left = length - offset;
        if (left < 4) {
            WriteLog(1, "Block InitValue length = %d < 4\n", static_cast<int>(left));
            return false;
        }
        const uint16_t id = GetBE16(body + offset);
        const uint16_t valueLength = GetBE16(body + offset + 2);
        WriteLog(3, "Block len = %d,left len = %d,id = %d\n", valueLength, static_cast<int>(left - 4), id);
        if (valueLength > left - 4) return false;
        const uint8_t* value = body + offset + 4;
        const uint16_t type = GetTypeWithID(id);
        const size_t width = WidthOf(type);
        if (width && width != valueLength) return false;
        if (type == BLOCK_TYPE_SHORT)
            WriteLog(3, "Block value = %d\n", GetBE16(value));
        else if (type == BLOCK_TYPE_INT)
            WriteLog(3, "Block value = %d\n", static_cast<int>(GetBE32(value)));
        else if (type == BLOCK_TYPE_INT64)
            WriteLog(3, "Block value = %lld\n", static_cast<long long>(GetBE64(value)));
        else
            WriteLog(3, "Block value = %.*s\n", static_cast<int>(valueLength), reinterpret_cast<const char*>(value));
        blocks.push_back(CBlockData{type, id, std::vector<uint8_t>(value, value + valueLength)});
        offset += 4 + valueLength;
    }
    return true;
}

CUserSession::CUserSession(const uint8_t sessionId[8], uint32_t key) : m_key(key) {
    if (sessionId) memcpy(m_sessionId, sessionId, 8);
    connectServer();
}

CUserSession::~CUserSession() {
    if (m_socket >= 0) close(m_socket);
}

void CUserSession::connectServer() {
    auto settings = GetEngineSettings();
    uint32_t address;
    {
        std::lock_guard<std::mutex> guard(g_serverLock);
        if (g_serverAddress == 0 || g_serverHost != settings->cloudServiceHost) {
            g_serverHost = settings->cloudServiceHost;
            g_serverAddress = settings->resolver(settings->cloudServiceHost);
        }
        address = g_serverAddress;
    }
    if (address == 0) return;
    m_socket = ConnectMemberServer(address, settings->cloudPort, settings->cloudConnectTimeoutMs,
                                   settings->cloudIoTimeoutMs);
    int error = m_socket < 0 ? errno : 0;
    WriteLog(3, "UserSession connect result = %d\n", error);
    if (m_socket < 0) {
        char ip[16];
        inet_ntop(AF_INET, &address, ip, sizeof ip);
        WriteLog(1, "UserSession connect to %s failed,errno = %d\n", ip, error);
    }
}

bool CUserSession::keptConnectionUsable() const {
    // Between exchanges nothing may be readable: an end of stream or an error means the server closed
    // the connection (it restarted or dropped an idle link), and bytes mean a late reply to a request
    // that timed out, which would be read as the answer to the next one.
    pollfd p{m_socket, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) return true;
    uint8_t byte;
    ssize_t n = recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

void CUserSession::add(uint16_t id, uint16_t type, const uint8_t* value, size_t length) {
    m_blocks.push_back(CBlockData{type, id, std::vector<uint8_t>(value, value + length)});
}

void CUserSession::AddShort(uint16_t id, uint16_t value) {
    uint8_t v[2];
    PutBE16(v, value);
    add(id, BLOCK_TYPE_SHORT, v, 2);
}

void CUserSession::AddInt(uint16_t id, uint32_t value) {
    uint8_t v[4];
    PutBE32(v, value);
    add(id, BLOCK_TYPE_INT, v, 4);
}

void CUserSession::AddString(uint16_t id, const void* bytes, uint32_t length) {
    add(id, BLOCK_TYPE_STRING, static_cast<const uint8_t*>(bytes), bytes ? length : 0);
}

void CUserSession::AddInt64(uint16_t id, uint64_t value) {
    uint8_t v[8];
    PutBE64(v, value);
    add(id, BLOCK_TYPE_INT64, v, 8);
}

const CBlockData* CUserSession::find(uint16_t id, uint16_t type, int index) const {
    if (GetTypeWithID(id) != type || index < 0) return nullptr;
    int seen = 0;
    for (const auto& block : m_blocks) {
        if (block.id != id) continue;
        if (seen++ == index) return &block;
    }
    return nullptr;
}

int CUserSession::GetString(uint16_t id, char* buffer, uint32_t* size, int index) {
    const CBlockData* block = find(id, BLOCK_TYPE_STRING, index);
    if (!block || !size) return -1;
    if (!buffer || block->value.size() >= *size) {
        *size = static_cast<uint32_t>(block->value.size() + 1);
        return -2;
    }
    if (!block->value.empty()) memcpy(buffer, block->value.data(), block->value.size());
    buffer[block->value.size()] = 0;
    return 0;
}

int CUserSession::GetInt(uint16_t id, uint32_t* value, int index) {
    const CBlockData* block = find(id, BLOCK_TYPE_INT, index);
    if (!block || block->value.size() != 4 || !value) return -1;
    *value = GetBE32(block->value.data());
    return 0;
}

int CUserSession::GetShort(uint16_t id, uint16_t* value, int index) {
    const CBlockData* block = find(id, BLOCK_TYPE_SHORT, index);
    if (!block || block->value.size() != 2 || !value) return -1;
    *value = GetBE16(block->value.data());
    return 0;
}

int CUserSession::GetInt64(uint16_t id, uint64_t* value, int index) {
    const CBlockData* block = find(id, BLOCK_TYPE_INT64, index);
    if (!block || block->value.size() != 8 || !value) return -1;
    *value = GetBE64(block->value.data());
    return 0;
}

int CUserSession::GetCount(uint16_t id) {
    int count = 0;
    for (const auto& block : m_blocks) count += block.id == id;
    return count;
}

void CUserSession::Clear() { m_blocks.clear(); }

int CUserSession::CommitData(uint16_t command) {
    if (m_socket >= 0 && !keptConnectionUsable()) {
        // Nothing of this request was sent yet: it goes out on a fresh connection.
        WriteLog(1, "CommitData kept connection was closed or out of step, connecting again\n");
        close(m_socket);
        m_socket = -1;
        connectServer();
    }
    if (m_socket < 0) {
        WriteLog(1, "CommitData socket is invalid\n");
        return -1;
    }
    size_t bodyLength = 0;
    for (const auto& block : m_blocks) bodyLength += 4 + block.value.size();
    if (bodyLength > 0xFFFF) {
        WriteLog(1, "CommitData packet %d > 0xffff\n", static_cast<int>(bodyLength));
        return -3;
    }
    std::vector<uint8_t> body;
    body.reserve(bodyLength);
    for (const auto& block : m_blocks) AppendMemberBlock(body, block.id, block.value.data(), block.value.size());
    uint32_t sequence = g_sequence.fetch_add(1);
    WriteLog(3, "CommitData request:cmd = %d,seq = %u,len = %d\n", command, sequence, static_cast<int>(bodyLength));
    std::vector<uint8_t> request = BuildMemberRequest(m_sessionId, command, sequence, body, true, m_key);
    m_blocks.clear();
    if (!SendAllBytes(m_socket, request.data(), request.size())) {
        WriteLog(1, "CommitData send failed,errno = %d\n", errno);
        return -1;
    }
    std::vector<uint8_t> reply(MEMBER_REPLY_HEADER);
    if (!ReceiveAllBytes(m_socket, reply.data(), MEMBER_REPLY_HEADER)) {
        WriteLog(1, "CommitData recv head wrong,ret = %d,errno = %d\n", -1, errno);
        return -1;
    }
    size_t replyBody = GetBE16(reply.data());
    if (replyBody < 4) {
        WriteLog(1, "CommitData reply len = %d\n", static_cast<int>(replyBody));
        return -1;
    }
    WriteLog(3, "CommitData recv data len = %d\n", static_cast<int>(replyBody));
    reply.resize(MEMBER_REPLY_HEADER + replyBody);
    if (!ReceiveAllBytes(m_socket, reply.data() + MEMBER_REPLY_HEADER, replyBody)) {
        WriteLog(1, "CommitData recv failed,errno = %d\n", errno);
        return -1;
    }
    ScrambleBuffer2(reply.data() + 2, reply.data() + 2, static_cast<uint32_t>(reply.size() - 2), m_key);
    uint16_t replyCommand = GetBE16(reply.data() + 2);
    uint32_t replySequence = GetBE32(reply.data() + 4);
    if (replyCommand != command) {
        WriteLog(1, "CommitData reply not my request,request cmd = %d,reply cmd = %d\n", command, replyCommand);
        return -2;
    }
    if (replySequence != sequence) {
        WriteLog(1, "CommitData reply seq not my request seq,request seq = %u,reply seq = %u\n", sequence,
                 replySequence);
        return -2;
    }
    if (!ParseCloudReplyBlocks(reply.data() + MEMBER_REPLY_HEADER, replyBody, m_blocks)) {
        WriteLog(1, "Block InitValue length wrong\n");
        m_blocks.clear();
        return -2;
    }
    uint32_t result = 0;
    if (GetInt(SDT_result, &result, 0) != 0) {
        WriteLog(1, "could not find SDT_result\n");
        m_blocks.clear();
        return -2;
    }
    WriteLog(3, "reply:blocknum = %d,len = %d,result = %d\n", static_cast<int>(m_blocks.size()),
             static_cast<int>(replyBody), static_cast<int>(result));
    return static_cast<int>(result);
}

IUserSession* _InitUserSession(IUserSession** out, const uint8_t sessionId[8], uint32_t key) {
    auto* session = new CUserSession(sessionId, key);
    WriteLog(3, "_InitUserSession %p\n", static_cast<void*>(session));
    if (out) *out = session;
    return session;
}

void _ClearUserSession(IUserSession* session) {
    if (!session) return;
    WriteLog(3, "_ClearUserSession %p\n", static_cast<void*>(session));
    delete session;
}
