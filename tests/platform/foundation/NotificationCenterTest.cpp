#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "tests/support/KesuTest.h"

using platform::Notification;
using platform::NotificationCenter;
using platform::Value;

class NotificationCenterTest : public KesuTest {
protected:
    std::shared_ptr<NotificationCenter> center = NotificationCenter::defaultCenter();
};

TEST_F(NotificationCenterTest, DeliversByNameAndSenderInRegistrationOrder) {
    int senderA = 0, senderB = 0;
    std::vector<std::string> got;
    center->addObserver("Login", nullptr, [&](const Notification&) { got.push_back("any-sender"); });
    center->addObserver("Login", &senderA, [&](const Notification&) { got.push_back("from-A"); });
    center->addObserver("", nullptr, [&](const Notification& n) { got.push_back("all:" + n.name); });
    center->addObserver("Logout", nullptr, [&](const Notification&) { got.push_back("logout"); });

    struct Case {
        std::string name;
        const void* sender;
        std::vector<std::string> expected;
    };
    for (const Case& c :
         {Case{"Login", &senderA, {"any-sender", "from-A", "all:Login"}},
          Case{"Login", &senderB, {"any-sender", "all:Login"}},
          Case{"Login", nullptr, {"any-sender", "all:Login"}}, Case{"Other", &senderA, {"all:Other"}}}) {
        got.clear();
        center->postNotificationName(c.name, c.sender);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(NotificationCenterTest, UserInfoAndObjectPassAsGiven) {
    Value received;
    std::shared_ptr<Value> object;
    std::shared_ptr<int> wrongType;
    const void* sender = nullptr;
    center->addObserver("NotificationName_LoginState", nullptr, [&](const Notification& n) {
        received = n.userInfo;
        object = n.objectAs<Value>();
        wrongType = n.objectAs<int>();
        sender = n.sender;
    });
    Value info = Value::dictionary();
    info.set("state", Value("1"));
    auto state = std::make_shared<Value>(Value::dictionary());
    state->set("user", Value("kim"));
    center->postNotificationName("NotificationName_LoginState", state, info);
    EXPECT_EQ(received, info);
    EXPECT_TRUE(received["state"].isString());  // a text "1" stays a text
    ASSERT_TRUE(object);
    EXPECT_EQ(object.get(), state.get());
    EXPECT_EQ(wrongType, nullptr);
    EXPECT_EQ(sender, state.get());
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalled) {
    std::vector<int> got;
    NotificationCenter::Token second = 0;
    center->addObserver("N", nullptr, [&](const Notification&) {
        got.push_back(1);
        center->removeObserver(second);
    });
    second = center->addObserver("N", nullptr, [&](const Notification&) { got.push_back(2); });
    center->postNotificationName("N");
    EXPECT_EQ(got, (std::vector<int>{1}));
    EXPECT_EQ(center->observerCount(), 1u);
}

TEST_F(NotificationCenterTest, ObserverMayPostAddAndRemoveItselfWithoutDeadlock) {
    std::vector<std::string> got;
    NotificationCenter::Token self = 0;
    self = center->addObserver("Outer", nullptr, [&](const Notification&) {
        got.push_back("outer");
        center->postNotificationName("Inner");
        center->addObserver("Outer", nullptr, [&](const Notification&) { got.push_back("added"); });
        center->removeObserver(self);
    });
    center->addObserver("Inner", nullptr, [&](const Notification&) { got.push_back("inner"); });
    center->postNotificationName("Outer");
    // An observer added during delivery waits for the next post.
    EXPECT_EQ(got, (std::vector<std::string>{"outer", "inner"}));
    got.clear();
    center->postNotificationName("Outer");
    EXPECT_EQ(got, (std::vector<std::string>{"added"}));
}

TEST_F(NotificationCenterTest, RemovingByOwnerDropsAllItsRegistrations) {
    int owner = 0;
    int calls = 0;
    center->addObserver(
        "A", nullptr, [&](const Notification&) { ++calls; }, &owner);
    center->addObserver(
        "B", nullptr, [&](const Notification&) { ++calls; }, &owner);
    center->addObserver("B", nullptr, [&](const Notification&) { calls += 100; });
    center->removeObserversOwnedBy(&owner);
    center->postNotificationName("A");
    center->postNotificationName("B");
    EXPECT_EQ(calls, 100);
}

TEST_F(NotificationCenterTest, DeliveredOnThePostingThread) {
    std::atomic<bool> onPoster{false};
    std::thread::id poster;
    center->addObserver("UDP", nullptr,
                        [&](const Notification&) { onPoster = std::this_thread::get_id() == poster; });
    std::thread worker([&] {
        poster = std::this_thread::get_id();
        center->postNotificationName("UDP");
    });
    worker.join();
    EXPECT_TRUE(onPoster);
}

TEST_F(NotificationCenterTest, ResetGivesAFreshDefaultCenter) {
    int calls = 0;
    center->addObserver("N", nullptr, [&](const Notification&) { ++calls; });
    platform::Singletons::resetAll();
    auto fresh = NotificationCenter::defaultCenter();
    EXPECT_NE(fresh, center);
    EXPECT_EQ(fresh->observerCount(), 0u);
    fresh->postNotificationName("N");
    EXPECT_EQ(calls, 0);
}
