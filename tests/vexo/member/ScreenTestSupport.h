#pragma once
// The account screens' set-up: a member signed in through the scripted engine, the cloud server fake
// holding a tree, a window with a root screen to present over, touches, the toasts as shown and PNGs of
// the screen (to the test's home folder, or to $KESU_GALLERY_DIR).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/TimeScale.h"
#include "tests/vexo/member/MemberTestSupport.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPPassword.h"
#include "vexo/member/VXToastCenter.h"
#include "vexo/uikit/RDProgressHUD.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/VXViewController.h"

class AccountScreenTest : public MemberTest {
protected:
    static constexpr std::uint64_t kGiB = 1ull << 30;
    static constexpr std::uint64_t kMiB = 1ull << 20;

    void SetUp() override {
        MemberTest::SetUp();
        server->setKeyForSession(kSession, kKey);
        vexo::VXPlatformDeviceEnvironment::install();
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        root.reset();
        MemberTest::TearDown();
    }
    void usePhone() {
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
        platform::Screen::mainScreen()->setSize({320, 480});
    }
    void showRoot() {
        root = vexo::VXViewController::create();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        advance(1);
    }
    // Signs the member in through the engine facade, as the login screen does.
    void signIn() {
        startEngine();
        engine.setMember(member());
        auto login = vexo::VXIPLoginViewController::create();
        login->loginWithAccount("alice", vexo::VXIPPassword::digest("secret1"));
        engine.setState({0, 0});
        for (int i = 0; i < 5 && !vexo::VXIPUser::sharedVXIPUser()->bLoginSuccess(); ++i) advance(1);
        ASSERT_TRUE(vexo::VXIPUser::sharedVXIPUser()->bLoginSuccess());
        advance(2);  // the login's success message shows 1.5 s after the login
        messagePanelGone();
    }
    // The message panel lies over the window and takes touches until it has faded out.
    void messagePanelGone() {
        auto panel = vexo::RDProgressHUD::sharedRDProgressHUD();
        for (int i = 0; i < 10 && panel->superview() && !panel->isHidden(); ++i) advance(1);
    }
    // Hands the member's session to the cloud storage and waits for the tree.
    void loadTree() {
        auto user = vexo::VXIPUser::sharedVXIPUser();
        auto cloud = vexo::CloudStorageSession::shareInstance();
        cloud->updateSession(user->szCloudSessionID.value_or(""), static_cast<std::int32_t>(user->iKey));
        const auto before = server->requestsOf(19).size();
        // Counted before the refresh is queued: the worker may have sent all of its requests before the
        // wait below begins.
        const auto sent = server->requests().size();
        ASSERT_TRUE(cloud->refresh());
        ASSERT_TRUE(server->waitForRequests(sent + 1, 15 * kesu_test::timeScale()));
        ASSERT_TRUE(
            runUntil([&] { return server->requestsOf(19).size() > before && cloud->nodes().size() > 0; }));
        // The last page applied: the root list holds what the server holds there.
        ASSERT_TRUE(runUntil([&] {
            auto list = cloud->nodesWithParentNodeID(0);
            std::size_t expected = 0;
            for (const auto& n : server->tree()) expected += n.parent == 0;
            return list && list->size() == expected;
        }));
    }
    void tapAt(const std::shared_ptr<platform::View>& v) {
        const auto bounds = v->bounds();
        window->tap(v->convertPointToView(bounds.center(), nullptr));
    }
    void drag(platform::Point from, platform::Point to, int steps = 6, double stepTime = 0.02) {
        window->injectTouch(0, platform::TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            advance(stepTime);
            const double f = static_cast<double>(i) / steps;
            window->injectTouch(0, platform::TouchPhase::Moved,
                                {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        window->injectTouch(0, platform::TouchPhase::Ended, to);
    }
    std::vector<std::string> toastTexts() const {
        std::vector<std::string> out;
        for (const auto& t : vexo::VXToastCenter::shared()->history()) out.push_back(t.text);
        return out;
    }
    std::shared_ptr<platform::Image> snapshot(const std::string& name) {
        window->layoutIfNeeded();
        auto image = platform::Application::sharedApplication()->screenSnapshot(1.0);
        EXPECT_TRUE(image);
        if (!image) return nullptr;
        const char* folder = std::getenv("KESU_GALLERY_DIR");
        const std::string path = (std::filesystem::path(folder && *folder ? folder : home()) / name).string();
        EXPECT_TRUE(platform::FileManager::writeToFile(image->pngData(), path, true)) << path;
        return image;
    }

    std::shared_ptr<vexo::VXViewController> root;
    std::shared_ptr<platform::Window> window;
};
