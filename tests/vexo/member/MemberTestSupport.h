#pragma once
// The member tests' set-up: the cloud server fake, a scripted engine behind the facade, and the log-in
// state notifications as they were posted.
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "tests/vexo/member/CloudTestSupport.h"
#include "tests/vexo/member/MemberEngine.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/netmodule/VexoNet.h"

class MemberTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        vexo::enginefake::g_fake = &fake;
        fake.engine = &engine;
        vexo::VexoNet::setEngineEntry(&vexo::enginefake::fakeCreate, &vexo::enginefake::fakeRelease);
        platform::NotificationCenter::defaultCenter()->addObserver(
            vexo::NotificationName_LoginState, nullptr, [this](const platform::Notification& n) {
                auto state = n.objectAs<platform::Value>();
                states.push_back(state ? (*state)[vexo::LoginState].stringValue() : "");
            });
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> guard(fake.mutex);
            fake.open = true;
        }
        fake.changed.notify_all();
        vexo::VexoNet::sharedVexoNet()->waitForStart();
        vexo::VexoNet::sharedVexoNet()->clear();
        vexo::VexoNet::resetEngineEntry();
        CloudTest::TearDown();
        vexo::enginefake::g_fake = nullptr;
    }
    // Starts the engine and lets the main thread hear of it.
    // The member object exists first, as in the program, so it hears of the start.
    void startEngine() {
        vexo::VXIPUser::sharedVXIPUser();
        vexo::VexoNet::sharedVexoNet()->waitForStart();
        advance(0);
    }
    memberfake::Member member(const std::string& cloudSession = kSession, std::uint32_t key = kKey) {
        memberfake::Member m;
        m.cloudSessionId = cloudSession;
        m.key = key;
        return m;
    }

    vexo::enginefake::FakeEntry fake;
    memberfake::MemberEngine engine;
    std::vector<std::string> states;
};
