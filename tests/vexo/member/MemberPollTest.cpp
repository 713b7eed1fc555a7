// The member object on its own: the 5-second poll and what it does with the engine's answers, network
// loss and return with the background re-login, and an object made after the engine start, which hears none.
#include <gtest/gtest.h>

#include "p2p/core/VexoNetRecords.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/vexo/member/MemberTestSupport.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPPassword.h"
#include "vexo/member/VXIPText.h"
#include "vexo/member/VXIPViewController.h"

using namespace vexo;

namespace {

class MemberPollTest : public MemberTest {
protected:
    void SetUp() override {
        MemberTest::SetUp();
        engine.setMember(member());
        startEngine();
        user = VXIPUser::sharedVXIPUser();
    }
    void signIn() {
        VXIPLoginViewController::create()->loginWithAccount("alice", VXIPPassword::digest("abc123"));
        engine.setState({0, 0});
        advance(1);
        ASSERT_TRUE(user->bLoginSuccess());
        states.clear();
    }
    void poll() { advance(VXIPUser::kPollInterval); }
    void network(bool reachable) {
        platform::Reachability::setNetworkStatus(reachable ? platform::ReachableViaWiFi
                                                           : platform::NotReachable);
        advance(0);
    }
    std::shared_ptr<VXIPUser> user;
};

// Alice's account and password kept, with "remember" and automatic login switched on.
void storeAutoLogin() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(
        platform::Value::dictionary({{"Account", platform::Value("alice")},
                                     {"Password", platform::Value(VXIPPassword::digest("abc123"))}}),
        VXIPLoginViewController::kUserDefaultKey);
    defaults->setObject(platform::Value::dictionary(
                            {{"isRemember", platform::Value(true)}, {"isAutoLogin", platform::Value(true)}}),
                        VXIPLoginViewController::kCheckBoxStateKey);
}

using MemberStartTest = MemberTest;

// The member object must exist before the engine starts: one made later hears no start.
TEST_F(MemberStartTest, AMemberObjectMadeAfterTheEngineStartNeitherSignsInNorPolls) {
    storeAutoLogin();
    engine.setMember(member());
    VexoNet::sharedVexoNet()->waitForStart();
    advance(0);
    auto user = VXIPUser::sharedVXIPUser();
    advance(VXIPUser::kPollInterval * 2);
    EXPECT_EQ(engine.count("SetUserInfo"), 0);
    EXPECT_FALSE(user->pollTimer());
    EXPECT_EQ(engine.count("GetUserInfo"), 0);
}

// The engine start waits on the main thread for the member object: once the start is over, the automatic
// login has been tried and the poll is scheduled, before the main loop runs anything more.
TEST_F(MemberStartTest, TheEngineStartEndsOnlyOnceTheMemberObjectHasSignedInAndStartedItsPoll) {
    storeAutoLogin();
    engine.setMember(member());
    auto user = VXIPUser::sharedVXIPUser();
    VexoNet::sharedVexoNet()->waitForStart();
    EXPECT_EQ(engine.count("SetUserInfo"), 1);
    EXPECT_TRUE(user->pollTimer());
}

TEST_F(MemberStartTest, AutomaticLoginNeedsItsSwitchAndStoredCredentials) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value::dictionary(
                            {{"isRemember", platform::Value(true)}, {"isAutoLogin", platform::Value(false)}}),
                        VXIPLoginViewController::kCheckBoxStateKey);
    defaults->setObject(
        platform::Value::dictionary({{"Account", platform::Value("alice")},
                                     {"Password", platform::Value(VXIPPassword::digest("abc123"))}}),
        VXIPLoginViewController::kUserDefaultKey);
    startEngine();
    EXPECT_EQ(engine.count("SetUserInfo"), 0);
    EXPECT_TRUE(VXIPUser::sharedVXIPUser()->pollTimer());
    // Switched on, but the stored digest is empty: nothing is sent.
    defaults->setObject(platform::Value::dictionary(
                            {{"isRemember", platform::Value(true)}, {"isAutoLogin", platform::Value(true)}}),
                        VXIPLoginViewController::kCheckBoxStateKey);
    defaults->setObject(platform::Value::dictionary(
                            {{"Account", platform::Value("alice")}, {"Password", platform::Value("")}}),
                        VXIPLoginViewController::kUserDefaultKey);
    VXIPViewController::loginVIP();
    EXPECT_EQ(engine.count("SetUserInfo"), 0);
}

TEST_F(MemberPollTest, LostSessionsLogTheMemberOut) {
    struct Row {
        int code;
        std::vector<std::string> states;
        bool alert;
    };
    const Row rows[] = {
        {-9, {Logout, ForceLogout}, true},
        {-10, {Logout, Logout}, false},
        {-2, {Logout, Logout}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        signIn();
        const int logouts = engine.count("Logout");
        const auto alerts = platform::AlertView::visibleAlerts().size();
        engine.setState({row.code});
        poll();
        EXPECT_EQ(states, row.states);
        EXPECT_EQ(engine.count("Logout"), logouts + 1);
        EXPECT_FALSE(user->bLoginSuccess());
        EXPECT_TRUE(user->bIsActiveLogout);
        if (row.alert) {
            ASSERT_EQ(platform::AlertView::visibleAlerts().size(), alerts + 1);
            auto alert = platform::AlertView::visibleAlerts().back();
            EXPECT_EQ(alert->message(), "alice已经在另一台机器上登录，您被迫退出登录！");
            alert->dismissWithClickedButtonIndex(0, false);
        } else {
            EXPECT_EQ(platform::AlertView::visibleAlerts().size(), alerts);
        }
        // After the log-out the engine answers -4: nothing more happens.
        states.clear();
        poll();
        EXPECT_TRUE(states.empty());
    }
}

TEST_F(MemberPollTest, ARecordThatHoldsASignedInMemberIsCopied) {
    signIn();
    memberfake::Member renamed = member();
    renamed.userName = "alice2";
    renamed.level = 9;
    engine.setMember(renamed);
    // Another code leaves the record as the last filling left it: that filling is copied again.
    user->szUserName = "changed";
    engine.setState({-4});
    poll();
    EXPECT_EQ(user->szUserName, "alice");
    engine.setState({0, 0});
    poll();
    EXPECT_EQ(user->szUserName, "alice2");
    EXPECT_EQ(user->iVexoLevel, 9u);
}

TEST_F(MemberPollTest, NetworkLossAndReturnSignTheMemberBackIn) {
    // The member's cloud session is open.
    auto cloud = CloudStorageSession::shareInstance();
    cloud->updateSession(kSession, static_cast<std::int32_t>(kKey));
    cloud->refresh();
    ASSERT_TRUE(server->waitForRequests(2, 5));
    signIn();
    const std::size_t closed = server->endpoint().closedCount();

    network(false);
    EXPECT_FALSE(user->bLoginSuccess());
    EXPECT_TRUE(user->bIsForcedLogout);
    EXPECT_EQ(states, (std::vector<std::string>{Logout}));
    ASSERT_TRUE(user->offLineAlert);
    EXPECT_TRUE(user->offLineAlert->isVisible());
    EXPECT_EQ(user->offLineAlert->message(), VXIPText::netDisconnectLogout());
    EXPECT_EQ(engine.count("Logout"), 0);  // the engine is not told
    // The cloud storage session is not cleared: its user session stays open for the next command.
    const std::size_t sent = server->requests().size();
    cloud->refresh();
    ASSERT_TRUE(server->waitForRequests(sent + 1, 5));
    EXPECT_EQ(server->endpoint().closedCount(), closed);

    // The network returns: a background re-login every 7 s until one succeeds, no alerts.
    engine.setState({-7});
    const int before = engine.count("SetUserInfo");
    network(true);
    advance(VXIPUser::kReloginInterval);
    EXPECT_EQ(engine.count("SetUserInfo"), before + 1);
    advance(VXIPUser::kReloginInterval);
    EXPECT_EQ(engine.count("SetUserInfo"), before + 2);
    engine.setState({0, 0});
    advance(1);
    EXPECT_TRUE(user->bLoginSuccess());
    EXPECT_TRUE(user->offLineAlert->isVisible());
    advance(VXIPUser::kAlertDismissInterval);
    EXPECT_FALSE(user->offLineAlert->isVisible());
    advance(VXIPUser::kReloginInterval);
    EXPECT_FALSE(user->reloginTimer());
    EXPECT_EQ(engine.count("SetUserInfo"), before + 2);
}

TEST_F(MemberPollTest, NetworkChangesWithoutASignedInMemberDoNothing) {
    network(false);
    EXPECT_TRUE(states.empty());
    EXPECT_FALSE(user->offLineAlert);
    network(true);
    signIn();
    VXIPViewController::logoutVIP();
    states.clear();
    network(false);
    network(true);
    const int before = engine.count("SetUserInfo");
    advance(VXIPUser::kReloginInterval * 2);
    EXPECT_EQ(engine.count("SetUserInfo"), before);
    EXPECT_FALSE(user->reloginTimer());
    EXPECT_TRUE(states.empty());
}

TEST(VXIPUserStateTest, StartsLoggedOutAndFollowsItsStatus) {
    VXIPUser user;
    EXPECT_FALSE(user.bLoginSuccess());
    EXPECT_EQ(user.chStatus(), 255);
    user.setChStatus(0);
    EXPECT_TRUE(user.bLoginSuccess());
    user.setChStatus(1);
    EXPECT_FALSE(user.bLoginSuccess());
}

}  // namespace
