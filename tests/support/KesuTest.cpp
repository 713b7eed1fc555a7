#include "tests/support/KesuTest.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/base/Log.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FreePort.h"
#include "tests/support/TimeScale.h"

void KesuTest::SetUp() {
    platform::RunLoop::main();  // the test thread is the main thread
    platform::Singletons::resetAll();
    platform::log::reset();
    platform::Clock::useVirtualClock();
    std::filesystem::path base = std::filesystem::temp_directory_path() / "kesu-test-XXXXXX";
    std::string pattern = base.string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr) << "cannot make a temporary home folder";
    home_ = buffer.data();
    platform::setHomeDirectory(home_);
    // The desktop user's folders (the pictures folder the image picker shows) are the test home's.
    setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
    // Every page load asks the URL safety service: it stays on loopback unless a test points it at its fake.
    platform::UserDefaults::registerStandardDefaults({{"KesuURLCheckServerHost", platform::Value("127.0.0.1")},
                                                                      {"KesuURLCheckHTTPPort", platform::Value(9)},
                                                                      {"KesuURLCheckUDPPort", platform::Value(9)}});
    // The maker's update services answer from a closed loopback port unless a test points them at a fake,
    // so no test reaches the built-in addresses.
    // Registered, not set: they answer reads but are never saved, so the home stays as the test leaves it.
    platform::UserDefaults::registerStandardDefaults(
        {{"KesuUpdateServerURL", platform::Value("http://127.0.0.1:9")},
         {"KesuReleaseServerURL", platform::Value("http://127.0.0.1:9")},
         {"KesuPushServiceURL", platform::Value("http://127.0.0.1:9")},
         {"KesuLyricServerURL", platform::Value("http://127.0.0.1:9")},
         // The video component's engine resolves its server names to loopback.
         {"KesuEngineServerAddress", platform::Value("127.0.0.1")},
         // The video component's usage reports go to a closed loopback port too.
         {"VXAnalyticsReportURL", platform::Value("http://127.0.0.1:9/iu/b/")},
         {"VXAnalyticsQueryURL", platform::Value("http://127.0.0.1:9/ip/?")},
         // The account and bookmark profile services.
         {"KesuAccountLoginServiceURL", platform::Value("http://127.0.0.1:9/intf.php?")},
         {"KesuAccountRegisterServiceURL", platform::Value("http://127.0.0.1:9/intf.php?")},
         {"KesuBookmarkProfileServiceURL", platform::Value("http://127.0.0.1:9")},
         // The start page's video services too.
         {"KesuVideoRecommendServiceURL", platform::Value("http://127.0.0.1:9")},
         {"KesuVideoChannelServiceURL", platform::Value("http://127.0.0.1:9")}});
    registerLocalServerPorts();
}

void KesuTest::registerLocalServerPorts() {
    // The local media server listens on a port free now, and the component's links name that port, so a
    // running program (18022) never answers a test's player.
    // The browser's local server of downloaded videos (LMLocalVideoServerPort, 7777 in the program) too.
    platform::UserDefaults::registerStandardDefaults(
        {{"KesuEngineMediaServerPort", platform::Value(kesu_test::freeTcpPort())},
         {"LMLocalVideoServerPort", platform::Value(kesu_test::freeTcpPort())}});
    // The engine's other listening ports (TCP and UDP) lie in a range that is free now.
    platform::UserDefaults::registerStandardDefaults(
        {{"KesuEngineListenPorts", platform::Value(kesu_test::freePortRange(40))}});
}

void KesuTest::TearDown() {
    platform::Singletons::resetAll();
    platform::log::reset();
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

bool KesuTest::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    return platform::RunLoop::current().runUntil(pred, timeoutSeconds * kesu_test::timeScale());
}

bool KesuTest::advanceUntil(const std::function<bool()>& pred, double timeoutSeconds, double step) {
    double deadline = platform::Clock::realNow() + timeoutSeconds;
    while (!pred()) {
        if (platform::Clock::realNow() > deadline) return false;
        advance(step);
        runUntil(pred, 0.004);
    }
    return true;
}

void KesuTest::advance(double seconds) {
    platform::Clock::advance(seconds);
    // Work that became due may post more work for now; run it too, but never forever.
    platform::RunLoop& loop = platform::RunLoop::current();
    for (int pass = 0; pass < 1000 && loop.runPending() > 0; ++pass) {
    }
}
