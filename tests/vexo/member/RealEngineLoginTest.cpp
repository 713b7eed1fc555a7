// A member login through the real engine behind the component's facade, to the scripted member login
// server on loopback: what reaches the server, and how its answer comes back to the member object.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/VexoNetRecords.h"
#include "p2p/net/servers/UserSession.h"
#include "p2p/net/servers/Users.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/fakes/FakeEngineServers.h"
#include "tests/p2p/servers/MemberServerScript.h"
#include "tests/support/KesuTest.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPPassword.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/netmodule/VexoNet.h"

using namespace vexo;
using Screen = VXIPLoginViewController;

namespace {

// The engine's every server is a loopback fake; the member login server answers from the script.
class RealEngineLoginTest : public KesuTest {
protected:
    // The order matters: the fakes are built first because their ports and URLs go into the
    // settings, and the settings are in place before the test starts the engine.
    void SetUp() override {
        KesuTest::SetUp();
        servers = std::make_unique<fakes::FakeEngineServers>();
        // The handler holds a pointer to this fixture and answers from script at the moment of
        // each request, so a test can change the reply between logins without installing a new
        // handler.
        servers->memberLogin.setHandler([this](const fakes::Bytes& m) { return script.Handle(m); });
        const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
        EngineSettings s;
        s.resolver = [](const std::string& host) -> std::uint32_t {
            in_addr address{};
            return inet_pton(AF_INET, host.c_str(), &address) == 1 ? address.s_addr : 0;
        };
        s.localMediaServerPort = 0;
        s.localAddress = loopback;
        s.listenBindAddress = loopback;
        s.macInterfaceName = "lo";
        s.upnpRouteFile = home() + "/no-route";  // no gateway: UPnP stays on this host
        s.resolveAttempts = 2;
        s.resolveIntervalMs = 1;
        s.stunServerHost = s.stunSecondaryHost = s.agentServerHost = "127.0.0.1";
        s.stunWaitMs = 5;  // no STUN server answers on loopback
        s.stunFallbackAddress = s.agentServerFallbackAddress = loopback;
        s.ownTrackerUrl = servers->update.url("/");
        s.relayListUrl = servers->update.url("/agent.cfg");
        s.accReferringSite = servers->update.url("/");
        s.trackerHost = s.relayHost = s.accTrackerHost = s.accDirectoryHost = s.cacheDirectoryHost =
            s.statisticsHost = s.downloadLogHost = s.memberLoginHost = s.cloudServiceHost = "127.0.0.1";
        // The fallback addresses are loopback as well, so a host that fails to resolve still leads
        // to this machine.
        s.trackerFallbackAddress = s.relayFallbackAddress = s.accTrackerFallbackAddress =
            s.accDirectoryFallbackAddress = s.cacheDirectoryFallbackAddress = s.statisticsFallbackAddress =
                s.downloadLogFallbackAddress = s.memberLoginFallbackAddress = loopback;
        s.trackerPort = servers->tracker.port();
        s.relayPort = servers->relay.port();
        s.accTrackerPort = servers->accTracker.port();
        s.accDirectoryPort = servers->accDirectory.port();
        s.cacheDirectoryPort = servers->cacheDirectory.port();
        s.statisticsPort = servers->statistics.port();
        s.downloadLogPort = servers->downloadLog.port();
        s.memberLoginPort = servers->memberLogin.port();
        s.cloudPort = servers->cloud.port();
        SetEngineSettings(s);
        // Drops an entry set through setEngineEntry, so the facade creates the real engine and not
        // a recording fake.
        VexoNet::resetEngineEntry();
        platform::NotificationCenter::defaultCenter()->addObserver(
            NotificationName_LoginState, nullptr, [this](const platform::Notification& n) {
                // A notification without a value is kept as an empty string, so an unexpected post
                // still shows up when states is compared.
                auto state = n.objectAs<platform::Value>();
                states.push_back(state ? (*state)[LoginState].stringValue() : "");
            });
    }
    // A start still under way is waited for before the engine is cleared. The fakes go last, since
    // the engine was given their ports, and while script still exists, since the login handler
    // uses it.
    void TearDown() override {
        VexoNet::sharedVexoNet()->waitForStart();
        VexoNet::sharedVexoNet()->clear();
        KesuTest::TearDown();
        EngineFolders::Reset();
        ResetEngineSettings();
        servers.reset();
    }
    // Waits (real time) until the engine has the login server's answer: it no longer reports the login
    // as queued.
    static bool engineAnswered() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            USERINFO probe{};
            // Any code but -6 ends the wait, errors included, so a refused login counts as
            // answered too. The record itself is thrown away.
            if (VexoNet::sharedVexoNet()->vipUserInfo(&probe) != -6) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::unique_ptr<fakes::FakeEngineServers> servers;
    MemberLoginScript script;
    std::vector<std::string> states;
};

TEST_F(RealEngineLoginTest, TheLoginServersAnswerReachesTheMemberObject) {
    // The member object exists first, as in the program, and hears of the engine's start.
    auto user = VXIPUser::sharedVXIPUser();
    VexoNet::initialize();
    VexoNet::sharedVexoNet()->waitForStart();
    advance(0);
    ASSERT_TRUE(VexoNet::sharedVexoNet()->isEngineUp());

    const std::string digest = VXIPPassword::digest("123456");
    // The digest is pinned to a fixed text here because the request check below compares against
    // this same variable and would not notice a changed digest.
    ASSERT_EQ(digest, "d21e7d74c216afc3736afb811dd4aa62f94dd9b5");
    struct Row {
        const char* what;
        std::uint32_t result;  // the login reply's result
        int alert;             // the failure alert's tag, -1 none
    };
    // The refusal comes first, while the member is still logged out; after an accepted login,
    // bLoginSuccess would no longer start out false.
    const Row rows[] = {{"wrong password", 2, Screen::kPasswordWrong}, {"accepted", 0, -1}};
    // Copied before the loop, as the first row overwrites the script's blocks and the second needs
    // them back.
    const fakes::Bytes accepted = script.loginBlocks;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            std::lock_guard<std::mutex> guard(script.lock);
            script.requests.clear();
            // For result 2 the reply is cut down to the result block alone; for 0 the full
            // accepted reply is restored.
            script.loginBlocks = row.result == 0 ? accepted : Block32(SDT_result, row.result);
        }
        states.clear();
        auto screen = Screen::create();
        screen->loginWithAccount("alice", digest);
        // The poll runs on the test's own clock, which moves with advance, so it is still on here
        // however quickly the server replies.
        ASSERT_TRUE(screen->isPolling());
        // Without this real-time wait, the simulated second below could pass while the engine
        // still reports -6, and the screen would have no result to show.
        ASSERT_TRUE(engineAnswered());
        advance(1);  // the screen's poll reads the engine's record

        // The server saw the account and the password digest under the exchanged keys.
        const std::vector<MemberRequest> requests = script.Requests();
        // Fatal, because the checks below index the first three requests.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].command, MEMBER_CMD_KEY_EXCHANGE);
        EXPECT_EQ(requests[1].command, MEMBER_CMD_SESSION_KEY);
        EXPECT_EQ(requests[1].Value(1), Text("alice"));
        EXPECT_EQ(requests[2].command, MEMBER_CMD_LOGIN);
        EXPECT_EQ(requests[2].Value(1), Text("alice"));
        EXPECT_EQ(requests[2].Value(2), Text(digest));

        EXPECT_FALSE(screen->isPolling());
        EXPECT_EQ(user->bLoginSuccess(), row.result == 0);
        if (row.alert < 0) {
            EXPECT_FALSE(screen->failureAlert());
            EXPECT_EQ(states, (std::vector<std::string>{LoginSucceed}));
            EXPECT_EQ(user->chStatus(), 0);
            EXPECT_EQ(user->szUserName, "alice");
            EXPECT_EQ(user->szSessionID, "SESSION6");
            EXPECT_EQ(user->szCloudSessionID, "CLOUD035");
            EXPECT_EQ(user->iKey, MemberLoginScript::kSessionKey);
        } else {
            ASSERT_TRUE(screen->failureAlert());
            EXPECT_EQ(screen->failureAlert()->tag(), row.alert);
            EXPECT_TRUE(screen->failureAlert()->isVisible());
            // A refused login posts no login state; the member object's observers hear nothing of
            // it.
            EXPECT_TRUE(states.empty());
            // Closed so that this alert is not left on show during the next row.
            screen->failureAlert()->dismissWithClickedButtonIndex(0, false);
        }
    }
}

}  // namespace
