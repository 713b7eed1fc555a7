#pragma once

// The member account client: keeps the member's account record, logs in against the member login
// server over TCP on a worker thread (key exchange in clear, the session key under the exchange key, the
// login under the session key), keeps the login alive at the interval the server names, performs the
// second-password login and the logout, and hands the record to the engine facade.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/NetServices.h"
#include "p2p/core/VexoNetRecords.h"

enum : uint16_t {
    MEMBER_CMD_LOGIN = 0x0001,
    MEMBER_CMD_LOGOUT = 0x0002,
    MEMBER_CMD_KEEPALIVE = 0x0003,
    MEMBER_CMD_KEY_EXCHANGE = 0x1000,
    MEMBER_CMD_SESSION_KEY = 0x1001,
    MEMBER_CMD_LOGIN_SECOND = 0x2001,
};

// Account statuses.
enum {
    USER_LOGGED_IN = 0,
    USER_NO_ACCOUNT = -1,
    USER_LOGIN_FAILED = -2,
    USER_WRONG_PASSWORD = -3,
    USER_LOGGING_OUT = -4,
    USER_KEEPALIVE_FAILING = -5,
    USER_LOGIN_QUEUED = -6,
    USER_SERVER_UNREACHABLE = -7,
    USER_EMAIL_INVALID = -8,
    USER_SESSION_INVALID = -9,
    USER_CONNECTION_LOST = -10,
    USER_SECOND_PASSWORD_NEEDED = -11,
};

// The login request, unscrambled: account block (tag 1, 3 or 28), block 2 (user id) or 39 (the second
// password), block 27 (client kind).
std::vector<uint8_t> MakeLoginMsg(uint16_t accountTag, const std::string& account, uint16_t valueTag,
                                  const std::string& value, uint8_t clientKind, uint32_t sequence, uint16_t command);

class CUsers : public IUsers {
public:
    static constexpr uint32_t kDefaultKeepAliveSeconds = 300;
    static constexpr uint32_t kKeepAliveRetryMs = 20000;

    // The process-wide client through the engine's service slot (CUsersInterface); installs this class
    // there when nothing is installed.
    static CUsers* Instance();
    static void FreeInstance();
    static void Install();

    CUsers();
    ~CUsers() override;
    CUsers(const CUsers&) = delete;
    CUsers& operator=(const CUsers&) = delete;

    int Close() override { return 1; }
    void SetUserInfo(const char* userId, const char* name, const char* email, const char* phone,
                     int loginKind) override;
    int GetUserInfo(USERINFO* info) override;
    int GetLoginState() override { return m_status.load(); }
    int SetServicePassword(const uint8_t* password, uint32_t length) override;
    void Logout() override;
    // Resolves the login server and starts the worker once; 1.
    int StartThread();

    // One pass of the worker: one queued command, then the keep-alive when due.
    void Pass();
    uint32_t KeepAliveIntervalSeconds();

private:
    enum class Command { kLogin, kSecondLogin, kLogout };
    struct QueuedCommand {
        Command kind;
        uint8_t sessionId[8];
        uint32_t sessionKey;
        uint32_t sequence;
    };

    void performLogin();
    void performSecondLogin();
    // Sends the login request on the open connection and reads its reply into the record.
    void loginExchange(uint16_t command, uint16_t valueTag, const std::string& value);
    void performLogout(const QueuedCommand& command);
    void keepAlive();
    bool keepAliveExchange();
    void closeConnection();
    void clearRecord();

    std::recursive_mutex m_recordLock;  // the account record
    uint32_t m_sequence = 0;
    uint32_t m_serverAddress = 0;
    uint16_t m_serverPort = 80;
    uint32_t m_keepAliveSeconds = kDefaultKeepAliveSeconds;
    std::string m_userName, m_nickName, m_email, m_phone, m_userId;
    uint8_t m_sessionId[8] = {0};
    uint8_t m_cloudSessionId[8] = {0};
    std::string m_password;
    uint32_t m_sessionKey = 0;
    uint8_t m_clientKind = 3;
    uint8_t m_emailValidated = 0;
    uint32_t m_lastKeepAlive = 0;  // engine tick
    int m_keepAliveFailures = 0;
    std::atomic<int> m_status{USER_NO_ACCOUNT};

    std::mutex m_queueLock;
    std::deque<QueuedCommand> m_queue;
    int m_connection = -1;  // kept open while the second password is awaited

    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
