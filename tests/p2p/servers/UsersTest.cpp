#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "p2p/core/EngineSettings.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/UserSession.h"
#include "p2p/net/servers/Users.h"
#include "tests/p2p/servers/MemberServerScript.h"
#include "tests/p2p/servers/ServerTestSupport.h"

namespace {

using fakes::Bytes;
constexpr uint32_t kSessionKey = MemberLoginScript::kSessionKey;
const std::string kUserId(40, 'U');

class UsersTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        servers->memberLogin.setHandler([this](const Bytes& m) { return script.Handle(m); });
        users = std::make_unique<CUsers>();
    }
    void TearDown() override {
        users.reset();
        ServerTest::TearDown();
    }
    bool StatusBecomes(int status, int timeoutMs = 3000) {
        return Eventually([&] { return users->GetLoginState() == status; }, timeoutMs);
    }
    bool SettlesFrom(int status) {
        return Eventually([&] { return users->GetLoginState() != status; }, 3000);
    }
    void LogIn() {
        users->SetUserInfo(kUserId.c_str(), "alice", nullptr, nullptr, 3);
        ASSERT_TRUE(StatusBecomes(USER_LOGGED_IN));
    }
    MemberLoginScript script;
    std::unique_ptr<CUsers> users;
};

TEST(MakeLoginMsgTest, GoldenBytes) {
    Bytes expected = Concat({Bytes{0x00, 0x15}, Bytes(8, 0), Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x03},
                             Bytes{0x00, 0x01, 0x00, 0x03}, Text("bob"), Bytes{0x00, 0x02, 0x00, 0x05}, Text("ID123"),
                             Bytes{0x00, 0x1B, 0x00, 0x01, 0x03}});
    EXPECT_EQ(MakeLoginMsg(1, "bob", 2, "ID123", 3, 3, MEMBER_CMD_LOGIN), expected);
}

TEST_F(UsersTest, LoginExchangesKeysAndFillsTheRecord) {
    std::vector<std::string> logged;
    std::mutex logLock;
    Configure([&](EngineSettings& s) {
        s.logSink = [&](int, const std::string& text) {
            std::lock_guard<std::mutex> guard(logLock);
            logged.push_back(text);
        };
    });
    // The login answer's body comes in two segments: the member still logs in with every block.
    script.splitLogin = true;
    {
        std::lock_guard<std::mutex> guard(script.lock);
        script.loginBlocks = Concat({script.loginBlocks, Block(3, Text("a@example.org")), Block(26, Text("Al")),
                                     Block(28, Text("5550100"))});
    }
    LogIn();
    Configure([](EngineSettings& s) { s.logSink = nullptr; });
    for (const char* line : {"Result:0\n", "UserName:alice\n", "Session ID:********\n", "Keep Live Interval:10\n",
                             "User Cloud Session id:********\n", "Email validate!\n", "UserEmail:a@example.org\n",
                             "User Pet Name:Al\n", "User Cellphone:5550100\n", "VIP login ok\n"}) {
        std::lock_guard<std::mutex> guard(logLock);
        EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << line;
    }
    for (const std::string& line : logged)
        EXPECT_TRUE(line.find("SESSION6") == std::string::npos && line.find("CLOUD035") == std::string::npos) << line;
    EXPECT_EQ(script.Commands(),
              (std::vector<uint16_t>{MEMBER_CMD_KEY_EXCHANGE, MEMBER_CMD_SESSION_KEY, MEMBER_CMD_LOGIN}));
    std::vector<MemberRequest> requests = script.Requests();
    EXPECT_EQ(requests[0].Value(34), Bytes{16});
    EXPECT_EQ(requests[0].bodyLength, 8);
    EXPECT_EQ(requests[1].Value(1), Text("alice"));
    EXPECT_EQ(requests[2].Value(2), Text(kUserId));
    EXPECT_EQ(requests[2].Value(27), Bytes{3});
    EXPECT_EQ((std::vector<uint32_t>{requests[0].sequence, requests[1].sequence, requests[2].sequence}),
              (std::vector<uint32_t>{1, 2, 3}));
    USERINFO info{};
    ASSERT_EQ(users->GetUserInfo(&info), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.sessionId), 8), "SESSION6");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.cloudSessionId), 8), "CLOUD035");
    EXPECT_STREQ(info.userName, "alice");
    EXPECT_EQ(info.keyWord, kSessionKey);
    EXPECT_EQ(info.emailValidated, 1);
    EXPECT_EQ(users->KeepAliveIntervalSeconds(), 10u);
}

TEST_F(UsersTest, LoginResults) {
    struct Case {
        const char* name;
        Bytes blocks;
        int status;
    } cases[] = {
        {"0", Block32(SDT_result, 0), USER_LOGGED_IN},
        {"2", Block32(SDT_result, 2), USER_WRONG_PASSWORD},
        {"4", Block32(SDT_result, 4), USER_EMAIL_INVALID},
        {"6", Block32(SDT_result, 6), USER_SECOND_PASSWORD_NEEDED},
        {"other", Block32(SDT_result, 7), USER_LOGIN_FAILED},
        {"no result block reads as success", Block(1, Text("alice")), USER_LOGGED_IN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(script.lock);
            script.loginBlocks = c.blocks;
        }
        users = std::make_unique<CUsers>();
        users->SetUserInfo(kUserId.c_str(), "alice", nullptr, nullptr, 3);
        EXPECT_TRUE(SettlesFrom(USER_LOGIN_QUEUED));
        EXPECT_EQ(users->GetLoginState(), c.status);
        USERINFO info{};
        EXPECT_EQ(users->GetUserInfo(&info), c.status == USER_LOGGED_IN || c.status == USER_SECOND_PASSWORD_NEEDED);
    }
}

TEST_F(UsersTest, AccountsThatAreRefused) {
    struct Case {
        const char* name;
        std::string userId;
        const char* userName;
        const char* email;
    } cases[] = {
        {"user id of 39", std::string(39, 'U'), "alice", nullptr},
        {"user id of 41", std::string(41, 'U'), "alice", nullptr},
        {"33-byte name even with an e-mail", kUserId, "abcdefghijklmnopqrstuvwxyz0123456", "a@b.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        users->SetUserInfo(c.userId.c_str(), c.userName, c.email, nullptr, 3);
        EXPECT_EQ(users->GetLoginState(), USER_NO_ACCOUNT);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(servers->memberLogin.count(), 0u);
}

TEST_F(UsersTest, SecondPasswordLoginOnTheKeptConnection) {
    {
        std::lock_guard<std::mutex> guard(script.lock);
        script.loginBlocks = Block32(SDT_result, 6);
    }
    EXPECT_EQ(users->SetServicePassword(reinterpret_cast<const uint8_t*>("pw"), 2), -1);
    users->SetUserInfo(kUserId.c_str(), nullptr, "a@b.example", nullptr, 3);
    ASSERT_TRUE(StatusBecomes(USER_SECOND_PASSWORD_NEEDED));
    ASSERT_EQ(users->SetServicePassword(reinterpret_cast<const uint8_t*>("pw"), 2), 0);
    ASSERT_TRUE(StatusBecomes(USER_LOGGED_IN));
    MemberRequest second = script.Last();
    EXPECT_EQ(second.command, MEMBER_CMD_LOGIN_SECOND);
    EXPECT_EQ(second.Value(3), Text("a@b.example"));
    EXPECT_EQ(second.Value(39), Text("pw"));
    EXPECT_EQ(servers->memberLogin.connectionCount(), 1u);
}

// A second-password login that is asked for the password again ends its connection: one more password
// then finds none and the login fails, with nothing sent.
TEST_F(UsersTest, SecondPasswordAskedAgainClosesTheConnection) {
    {
        std::lock_guard<std::mutex> guard(script.lock);
        script.loginBlocks = Block32(SDT_result, 6);
        script.secondLoginBlocks = Block32(SDT_result, 6);
    }
    users->SetUserInfo(kUserId.c_str(), "alice", nullptr, nullptr, 3);
    ASSERT_TRUE(StatusBecomes(USER_SECOND_PASSWORD_NEEDED));
    ASSERT_EQ(users->SetServicePassword(reinterpret_cast<const uint8_t*>("pw"), 2), 0);
    ASSERT_TRUE(SettlesFrom(USER_LOGIN_QUEUED));
    EXPECT_EQ(users->GetLoginState(), USER_SECOND_PASSWORD_NEEDED);
    EXPECT_TRUE(servers->memberLogin.waitForClosed(1, 3));
    const std::size_t sent = script.Requests().size();
    ASSERT_EQ(users->SetServicePassword(reinterpret_cast<const uint8_t*>("pw2"), 3), 0);
    EXPECT_TRUE(StatusBecomes(USER_LOGIN_FAILED));
    EXPECT_EQ(script.Requests().size(), sent);
}

TEST_F(UsersTest, KeepAlivesAndThreeFailuresLoseTheConnection) {
    LogIn();
    Advance(10001);
    ASSERT_TRUE(Eventually([&] { return script.Commands().size() == 4; }));
    MemberRequest keepAlive = script.Last();
    EXPECT_EQ(keepAlive.command, MEMBER_CMD_KEEPALIVE);
    EXPECT_EQ(keepAlive.sessionId, "SESSION6");
    EXPECT_EQ(keepAlive.Value(1), Text("alice"));
    EXPECT_EQ(users->GetLoginState(), USER_LOGGED_IN);

    // Two failures, 20 s apart, then a success resets the count.
    script.keepAliveAnswers = false;
    Advance(10001);
    ASSERT_TRUE(StatusBecomes(USER_KEEPALIVE_FAILING));
    Advance(15000);  // the retry waits 20 s, not the 10 s interval
    EXPECT_FALSE(Eventually([&] { return script.Commands().size() == 6; }, 300));
    Advance(5000);
    ASSERT_TRUE(Eventually([&] { return script.Commands().size() == 6; }));
    script.keepAliveAnswers = true;
    Advance(20000);
    ASSERT_TRUE(StatusBecomes(USER_LOGGED_IN));
    // Three in a row end the login.
    script.keepAliveAnswers = false;
    for (size_t i = 0; i < 3; ++i) {
        Advance(i == 0 ? 10001 : 20000);
        ASSERT_TRUE(Eventually([&] { return script.Commands().size() == 8 + i; })) << i;
    }
    EXPECT_TRUE(StatusBecomes(USER_CONNECTION_LOST));
}

// A keep-alive answer with result 3: the session is no longer valid and no further keep-alive is sent.
TEST_F(UsersTest, AKeepAliveAnswerNamingAnInvalidSessionEndsTheKeepAlives) {
    LogIn();
    script.keepAliveResult = 3;
    Advance(10001);
    ASSERT_TRUE(StatusBecomes(USER_SESSION_INVALID));
    Advance(20001);
    EXPECT_FALSE(Eventually([&] { return script.Commands().size() > 4; }, 300));
}

// A keep-alive answer whose body comes in a later segment than its header is still an answer.
TEST_F(UsersTest, AKeepAliveAnswerInTwoSegmentsKeepsTheLogin) {
    LogIn();
    script.splitKeepAlive = true;
    Advance(10001);
    ASSERT_TRUE(Eventually([&] { return script.Commands().size() == 4; }));
    EXPECT_FALSE(StatusBecomes(USER_KEEPALIVE_FAILING, 500));
    EXPECT_EQ(users->GetLoginState(), USER_LOGGED_IN);
}

TEST_F(UsersTest, LogoutSendsTheSessionAndClearsTheRecord) {
    LogIn();
    users->Logout();
    EXPECT_EQ(users->GetLoginState(), USER_LOGGING_OUT);
    ASSERT_TRUE(Eventually([&] { return script.Commands().size() == 4; }));
    MemberRequest logout = script.Last();
    EXPECT_EQ(logout.command, MEMBER_CMD_LOGOUT);
    EXPECT_EQ(logout.sessionId, "SESSION6");
    EXPECT_EQ(logout.bodyLength, 0);
    USERINFO info{};
    EXPECT_EQ(users->GetUserInfo(&info), 0);
}

TEST_F(UsersTest, UnreachableServer) {
    Configure([](EngineSettings& s) { s.memberLoginPort = 1; });
    users->SetUserInfo(kUserId.c_str(), "alice", nullptr, nullptr, 3);
    EXPECT_TRUE(StatusBecomes(USER_SERVER_UNREACHABLE));
}

}  // namespace
