#include "p2p/net/servers/Users.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/Scramble.h"
#include "p2p/net/servers/MemberFraming.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/UserSession.h"

namespace {

// Session ids are credentials: their log lines show that one arrived, never its bytes.
constexpr const char* kMaskedSessionId = "********";
constexpr int kIoTimeoutMs = 3000;
constexpr uint16_t kTagName = 1, kTagUserId = 2, kTagEmail = 3, kTagServerAddress = 4, kTagServerPort = 5,
                   kTagSessionId = 6, kTagNick = 26, kTagClientKind = 27, kTagPhone = 28, kTagKeepAlive = 30,
                   kTagExchangeKey = 32, kTagExchangeParameter = 34, kTagCloudSession = 35, kTagSecondPassword = 39,
                   kTagEmailValidated = 43;

std::string Clip(const uint8_t* value, size_t length, size_t most) {
    std::string text(reinterpret_cast<const char*>(value), std::min(length, most));
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}

void CopyText(char* out, size_t size, const std::string& text) {
    memset(out, 0, size);
    memcpy(out, text.data(), std::min(text.size(), size));
}

}  // namespace

std::vector<uint8_t> MakeLoginMsg(uint16_t accountTag, const std::string& account, uint16_t valueTag,
                                  const std::string& value, uint8_t clientKind, uint32_t sequence, uint16_t command) {
    std::vector<uint8_t> body;
    AppendMemberBlock(body, accountTag, account.data(), account.size());
    AppendMemberBlock(body, valueTag, value.data(), value.size());
    AppendMemberBlock(body, kTagClientKind, &clientKind, 1);
    return BuildMemberRequest(nullptr, command, sequence, body, false, 0);
}

CUsers* CUsers::Instance() {
    IUsers* service = CUsersInterface::Instance();
    if (!service) {
        Install();
        service = CUsersInterface::Instance();
    }
    return dynamic_cast<CUsers*>(service);
}
void CUsers::FreeInstance() { CUsersInterface::FreeInstance(); }
void CUsers::Install() {
    CUsersInterface::SetFactory([] { return std::make_unique<CUsers>(); });
}

CUsers::CUsers() = default;

CUsers::~CUsers() {
    m_running = false;
    if (m_thread.joinable()) m_thread.join();
    closeConnection();
}

int CUsers::StartThread() {
    if (m_running.exchange(true)) return 1;
    auto settings = GetEngineSettings();
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        m_serverAddress = ResolveServer(settings->memberLoginHost.c_str(), settings->memberLoginFallbackAddress);
        m_serverPort = settings->memberLoginPort;
    }
    m_thread = std::thread([this] {
        while (m_running.load()) {
            Pass();
            PauseMs(100);
        }
    });
    return 1;
}

void CUsers::clearRecord() {
    std::lock_guard<std::recursive_mutex> guard(m_recordLock);
    m_keepAliveSeconds = kDefaultKeepAliveSeconds;
    m_userName.clear();
    m_nickName.clear();
    m_email.clear();
    m_phone.clear();
    m_userId.clear();
    memset(m_sessionId, 0, sizeof m_sessionId);
    memset(m_cloudSessionId, 0, sizeof m_cloudSessionId);
    m_password.clear();
    m_sessionKey = 0;
    m_emailValidated = 0;
    m_keepAliveFailures = 0;
}

void CUsers::SetUserInfo(const char* userId, const char* name, const char* email, const char* phone, int loginKind) {
    auto given = [](const char* text) { return text && *text; };
    if (!given(userId) || (!given(name) && !given(email) && !given(phone))) return;
    StartThread();
    std::lock_guard<std::recursive_mutex> guard(m_recordLock);
    clearRecord();
    if (strlen(userId) != 40) return;
    if (given(name)) {
        if (strlen(name) > 32) return;
        m_userName = name;
    } else if (given(email)) {
        m_email = email;
    } else {
        if (strlen(phone) > 16) return;
        m_phone = phone;
    }
    m_userId = userId;
    m_clientKind = static_cast<uint8_t>(loginKind);
    {
        std::lock_guard<std::mutex> queueGuard(m_queueLock);
        m_queue.push_back(QueuedCommand{Command::kLogin, {0}, 0, 0});
    }
    m_status = USER_LOGIN_QUEUED;
}

int CUsers::GetUserInfo(USERINFO* info) {
    int status = m_status.load();
    WriteLog(3, "<<<<<>>>>>> User Status = %d\n", status);
    if (!info || (status != USER_LOGGED_IN && status != USER_SECOND_PASSWORD_NEEDED)) return 0;
    std::lock_guard<std::recursive_mutex> guard(m_recordLock);
    memcpy(info->sessionId, m_sessionId, 8);
    memcpy(info->cloudSessionId, m_cloudSessionId, 8);
    CopyText(info->userName, sizeof info->userName, m_userName);
    CopyText(info->nickName, sizeof info->nickName, m_nickName);
    info->keyWord = m_sessionKey;
    info->loginState = static_cast<uint8_t>(status);
    info->emailValidated = m_emailValidated;
    CopyText(info->email, sizeof info->email, m_email);
    return 1;
}

int CUsers::SetServicePassword(const uint8_t* password, uint32_t length) {
    if (m_status.load() != USER_SECOND_PASSWORD_NEEDED || !password) return -1;
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        m_password.assign(reinterpret_cast<const char*>(password), length);
    }
    {
        std::lock_guard<std::mutex> queueGuard(m_queueLock);
        m_queue.push_back(QueuedCommand{Command::kSecondLogin, {0}, 0, 0});
    }
    m_status = USER_LOGIN_QUEUED;
    WriteLog(3, "Set Belvin Password!!status=%d\n", m_status.load());
    return 0;
}

void CUsers::Logout() {
    if (m_status.load() != USER_NO_ACCOUNT) m_status = USER_LOGGING_OUT;
    QueuedCommand command{Command::kLogout, {0}, 0, 0};
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        memcpy(command.sessionId, m_sessionId, 8);
        command.sessionKey = m_sessionKey;
        command.sequence = ++m_sequence;
        clearRecord();
    }
    std::lock_guard<std::mutex> queueGuard(m_queueLock);
    m_queue.push_back(command);
}

uint32_t CUsers::KeepAliveIntervalSeconds() {
    std::lock_guard<std::recursive_mutex> guard(m_recordLock);
    return m_keepAliveSeconds;
}

void CUsers::Pass() {
    std::optional<QueuedCommand> command;
    {
        std::lock_guard<std::mutex> queueGuard(m_queueLock);
        if (!m_queue.empty()) {
            command = m_queue.front();
            m_queue.pop_front();
        }
    }
    if (command) {
        switch (command->kind) {
            case Command::kLogin:
                performLogin();
                break;
            case Command::kSecondLogin:
                performSecondLogin();
                break;
            case Command::kLogout:
                performLogout(*command);
                break;
        }
    }
    keepAlive();
}

void CUsers::closeConnection() {
    if (m_connection >= 0) close(m_connection);
    m_connection = -1;
}

void CUsers::performLogin() {
    if (m_status.load() != USER_LOGIN_QUEUED) return;
    closeConnection();
    uint16_t tag;
    std::string account;
    uint32_t address;
    uint16_t port;
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        if (!m_userName.empty()) {
            tag = kTagName;
            account = m_userName;
        } else if (!m_email.empty()) {
            tag = kTagEmail;
            account = m_email;
        } else if (!m_phone.empty()) {
            tag = kTagPhone;
            account = m_phone;
        } else {
            m_status = USER_NO_ACCOUNT;
            return;
        }
        address = m_serverAddress;
        port = m_serverPort;
        m_sequence = 1;
    }
    int fd = ConnectMemberServer(address, port, kIoTimeoutMs, kIoTimeoutMs);
    if (fd < 0) {
        WriteLog(1, "vip login connect server fail %d\n", errno);
        m_status = USER_SERVER_UNREACHABLE;
        return;
    }
    m_connection = fd;
    auto fail = [this] {
        closeConnection();
        m_status = USER_LOGIN_FAILED;
    };

    // The protocol's key exchange travels in clear; its reply names the exchange key.
    std::vector<uint8_t> body;
    uint8_t parameter = 16;
    AppendMemberBlock(body, kTagExchangeParameter, &parameter, 1);
    body.insert(body.end(), 3, 0);
    std::vector<uint8_t> request = BuildMemberRequest(nullptr, MEMBER_CMD_KEY_EXCHANGE, 1, body, false, 0);
    std::vector<uint8_t> reply;
    if (!SendAllBytes(fd, request.data(), request.size()) || !ReceiveMemberReply(fd, reply, false, 0) ||
        GetBE16(reply.data() + 2) != MEMBER_CMD_KEY_EXCHANGE) {
        return fail();
    }
    uint32_t exchangeKey = 0;
    bool haveKey = false;
    uint32_t result = 0;
    uint32_t newAddress = 0;
    uint16_t newPort = 0;
    ForEachMemberBlock(reply.data() + MEMBER_REPLY_HEADER, reply.size() - MEMBER_REPLY_HEADER,
                       [&](uint16_t id, const uint8_t* value, uint16_t length) {
                           if (id == kTagServerAddress && length == 4) memcpy(&newAddress, value, 4);
                           if (id == kTagServerPort && length == 2) newPort = GetBE16(value);
                           if (id == kTagExchangeKey && length == 4) {
                               exchangeKey = GetBE32(value);
                               haveKey = true;
                           }
                           if (id == SDT_result && length == 4) result = GetBE32(value);
                       });
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        if (newAddress) m_serverAddress = newAddress;
        if (newPort) m_serverPort = newPort;
    }
    if (result != 0 || !haveKey) return fail();

    // The session key, asked for under the exchange key.
    body.clear();
    AppendMemberBlock(body, tag, account.data(), account.size());
    request = BuildMemberRequest(nullptr, MEMBER_CMD_SESSION_KEY, 2, body, true, exchangeKey);
    if (!SendAllBytes(fd, request.data(), request.size()) || !ReceiveMemberReply(fd, reply, true, exchangeKey) ||
        reply.size() != 24 || GetBE16(reply.data() + 2) != MEMBER_CMD_SESSION_KEY || GetBE32(reply.data() + 12) != 0 ||
        GetBE32(reply.data() + 20) == 0) {
        return fail();
    }
    std::string userId;
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        m_sessionKey = GetBE32(reply.data() + 20);
        m_sequence = 3;
        userId = m_userId;
    }
    loginExchange(MEMBER_CMD_LOGIN, kTagUserId, userId);
}

void CUsers::performSecondLogin() {
    if (m_connection < 0) {
        m_status = USER_LOGIN_FAILED;
        return;
    }
    std::string password;
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        password = m_password;
        ++m_sequence;
    }
    loginExchange(MEMBER_CMD_LOGIN_SECOND, kTagSecondPassword, password);
    // The kept connection serves one second-password login: asked again, the member logs in anew.
    closeConnection();
}

void CUsers::loginExchange(uint16_t command, uint16_t valueTag, const std::string& value) {
    uint16_t tag;
    std::string account;
    uint32_t key, sequence;
    uint8_t kind;
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        tag = !m_userName.empty() ? kTagName : !m_email.empty() ? kTagEmail : kTagPhone;
        account = tag == kTagName ? m_userName : tag == kTagEmail ? m_email : m_phone;
        key = m_sessionKey;
        sequence = m_sequence;
        kind = m_clientKind;
    }
    std::vector<uint8_t> request = MakeLoginMsg(tag, account, valueTag, value, kind, sequence, command);
    UnscrambleBuffer2(request.data() + 10, request.data() + 10, static_cast<uint32_t>(request.size() - 10), key);
    // A failed exchange ends the login as failed; the step that failed is logged first.
    auto failExchange = [this](int code) {
        WriteLog(1, "vip login failed result %d\n", code);
        closeConnection();
        m_status = USER_LOGIN_FAILED;
    };
    if (!SendAllBytes(m_connection, request.data(), request.size())) {
        WriteLog(1, "vip login send fail %d\n", errno);
        return failExchange(-1);
    }
    std::vector<uint8_t> reply;
    bool headerRead = false;
    if (!ReceiveMemberReply(m_connection, reply, true, key, &headerRead)) {
        WriteLog(1, headerRead ? "vip login recv error %d\n" : "vip login recv fail %d\n", errno);
        return failExchange(-2);
    }
    uint16_t replyCommand = GetBE16(reply.data() + 2);
    if (replyCommand != MEMBER_CMD_LOGIN && replyCommand != MEMBER_CMD_LOGIN_SECOND) {
        WriteLog(1, "vip login fail cmd %d\n", replyCommand);
        return failExchange(-3);
    }
    uint32_t result = 0;  // no result block reads as success
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        ForEachMemberBlock(reply.data() + MEMBER_REPLY_HEADER, reply.size() - MEMBER_REPLY_HEADER,
                           [&](uint16_t id, const uint8_t* v, uint16_t length) {
                               switch (id) {
                                   case kTagName:
                                       m_userName = Clip(v, length, 32);
                                       WriteLog(3, "UserName:%s\n", m_userName.c_str());
                                       break;
                                   case kTagEmail:
                                       m_email = Clip(v, length, length);
                                       WriteLog(3, "UserEmail:%s\n", m_email.c_str());
                                       break;
                                   case kTagServerAddress:
                                       if (length == 4 && GetBE32(v) != 0) memcpy(&m_serverAddress, v, 4);
                                       break;
                                   case kTagServerPort:
                                       if (length == 2 && GetBE16(v) != 0) m_serverPort = GetBE16(v);
                                       break;
                                   case kTagSessionId:
                                       memset(m_sessionId, 0, 8);
                                       memcpy(m_sessionId, v, std::min<size_t>(length, 8));
                                       WriteLog(3, "Session ID:%.8s\n", kMaskedSessionId);
                                       break;
                                   case kTagNick:
                                       m_nickName = Clip(v, length, 32);
                                       WriteLog(3, "User Pet Name:%s\n", m_nickName.c_str());
                                       break;
                                   case kTagPhone:
                                       m_phone = Clip(v, length, 16);
                                       WriteLog(3, "User Cellphone:%s\n", m_phone.c_str());
                                       break;
                                   case kTagKeepAlive:
                                       if (length == 4) {
                                           m_keepAliveSeconds = GetBE32(v);
                                           WriteLog(3, "Keep Live Interval:%d\n", static_cast<int>(m_keepAliveSeconds));
                                       }
                                       break;
                                   case kTagCloudSession:
                                       memset(m_cloudSessionId, 0, 8);
                                       memcpy(m_cloudSessionId, v, std::min<size_t>(length, 8));
                                       WriteLog(3, "User Cloud Session id:%.8s\n", kMaskedSessionId);
                                       break;
                                   case kTagEmailValidated:
                                       if (length == 1) {
                                           m_emailValidated = v[0] == 1;
                                           WriteLog(3, m_emailValidated ? "Email validate!\n" : "Email not validate!\n");
                                       }
                                       break;
                                   case SDT_result:
                                       if (length == 4) {
                                           result = GetBE32(v);
                                           WriteLog(3, "Result:%d\n", static_cast<int>(result));
                                       }
                                       break;
                                   default:
                                       break;
                               }
                           });
    }
    int status = result == 0   ? USER_LOGGED_IN
                 : result == 2 ? USER_WRONG_PASSWORD
                 : result == 4 ? USER_EMAIL_INVALID
                 : result == 6 ? USER_SECOND_PASSWORD_NEEDED
                               : USER_LOGIN_FAILED;
    if (status == USER_LOGGED_IN) {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        m_lastKeepAlive = VexoGetTickCount();
        m_keepAliveFailures = 0;
        WriteLog(3, "VIP login ok\n");
    } else if (status == USER_WRONG_PASSWORD) {
        WriteLog(3, "VIP login password error\n");
    } else if (status == USER_EMAIL_INVALID) {
        WriteLog(3, "VIP login invalid email\n");
    } else if (status == USER_SECOND_PASSWORD_NEEDED) {
        WriteLog(3, "VIP login belvin password\n");
        WriteLog(3, "login status need belvin password\n");
    } else {
        WriteLog(3, "VIP login failed\n");
    }
    m_status = status;
    if (status != USER_SECOND_PASSWORD_NEEDED) closeConnection();
}

void CUsers::performLogout(const QueuedCommand& command) {
    uint32_t address;
    uint16_t port;
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        address = m_serverAddress;
        port = m_serverPort;
    }
    closeConnection();
    int fd = ConnectMemberServer(address, port, kIoTimeoutMs, kIoTimeoutMs);
    if (fd < 0) {
        WriteLog(1, "vip logout connect server fail %d\n", errno);
        return;
    }
    std::vector<uint8_t> request =
        BuildMemberRequest(command.sessionId, MEMBER_CMD_LOGOUT, command.sequence, {}, true, command.sessionKey);
    std::vector<uint8_t> reply(16);
    bool ok = SendAllBytes(fd, request.data(), request.size()) && ReceiveAllBytes(fd, reply.data(), reply.size());
    close(fd);
    if (ok) {
        ScrambleBuffer2(reply.data() + 2, reply.data() + 2, static_cast<uint32_t>(reply.size() - 2), command.sessionKey);
        ok = GetBE16(reply.data() + 2) == MEMBER_CMD_LOGOUT && GetBE32(reply.data() + 12) == 0;
    }
    WriteLog(3, ok ? "Logout Return Success!!\n" : "Logout Return Failed!!\n");
}

void CUsers::keepAlive() {
    int status = m_status.load();
    if (status != USER_LOGGED_IN && status != USER_KEEPALIVE_FAILING) return;
    uint32_t now = VexoGetTickCount();
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        if (static_cast<uint32_t>(now - m_lastKeepAlive) <= m_keepAliveSeconds * 1000) return;
    }
    bool done = keepAliveExchange();
    std::lock_guard<std::recursive_mutex> guard(m_recordLock);
    if (done) {
        m_lastKeepAlive = now;
        m_keepAliveFailures = 0;
        if (m_status.load() == USER_KEEPALIVE_FAILING) m_status = USER_LOGGED_IN;
        return;
    }
    ++m_keepAliveFailures;
    m_lastKeepAlive += kKeepAliveRetryMs;
    if (m_status.load() == USER_LOGGED_IN) m_status = USER_KEEPALIVE_FAILING;
    WriteLog(1, "Keep Live return Failed!!Times:%d\n", m_keepAliveFailures);
    if (m_keepAliveFailures >= 3) {
        m_keepAliveFailures = 0;
        m_status = USER_CONNECTION_LOST;
    }
}

bool CUsers::keepAliveExchange() {
    uint32_t address, key, sequence;
    uint16_t port;
    uint8_t sessionId[8];
    std::string name;
    {
        std::lock_guard<std::recursive_mutex> guard(m_recordLock);
        if (m_userName.empty()) return false;
        address = m_serverAddress;
        port = m_serverPort;
        key = m_sessionKey;
        sequence = ++m_sequence;
        memcpy(sessionId, m_sessionId, 8);
        name = m_userName;
    }
    int fd = ConnectMemberServer(address, port, kIoTimeoutMs, kIoTimeoutMs);
    if (fd < 0) return false;
    std::vector<uint8_t> body;
    AppendMemberBlock(body, kTagName, name.data(), name.size());
    std::vector<uint8_t> request = BuildMemberRequest(sessionId, MEMBER_CMD_KEEPALIVE, sequence, body, true, key);
    std::vector<uint8_t> reply;
    // The answer is read as framed, header then body, however the stream splits it into segments.
    bool ok = SendAllBytes(fd, request.data(), request.size()) && ReceiveMemberReply(fd, reply, true, key);
    close(fd);
    if (!ok || reply.size() < 16) {
        WriteLog(1, "keep live return error datalen %d, recvlen %d, %s\n", ok ? static_cast<int>(reply.size()) : -1,
                 static_cast<int>(reply.size()), ok ? "short" : "failed");
        return false;
    }
    uint32_t result = GetBE32(reply.data() + 12);
    if (result == 0) {
        WriteLog(3, "Keep Live Return Success!!\n");
        return true;
    }
    if (result == 3) {
        WriteLog(3, "Keep Live Return SessionID Invalid!!\n");
        m_status = USER_SESSION_INVALID;
        return true;
    }
    WriteLog(3, "Keep Live Return Failed!!\n");
    return false;
}
