/*
 * Gives tests of the URL check a complete world of their own, from package files on disk to a
 * service that answers on this machine. SetUp writes the package, makes it the main bundle, stores
 * the ports of server_ in the user defaults and creates the recorder last. A test then calls
 * start, which hands the recorder to a new check and runs it, or startAndAnswer, which also moves
 * the clock on and waits until the recorder has a new event. Clock, bundle path, defaults and
 * network status are shared by the whole process, so a check must be started after SetUp has set
 * them.
 */
#pragma once
// A package with a white list and a suffix list, the check service's settings pointed at a loopback
// fake, and a delegate that records what the checks report.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/safety/LMCheckURLSafeState.h"
#include "browser/safety/LMURLSafeCheckSettings.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "tests/fakes/FakeURLCheckServer.h"
#include "tests/support/KesuTest.h"

// Keeps the reports in the order they arrive. The meaning of code depends on succeeded: it is the
// verdict of a check that succeeded, or the error of one that failed.
struct CheckRecorder : browser::LMCheckURLSafeStateDelegate {
    struct Event {
        bool succeeded;
        int code;
        std::string url;
    };
    std::vector<Event> events;
    void checkURLSafeStateSucceed(browser::LMCheckURLSafeState& check, int code) override {
        events.push_back({true, code, check.originUrlStr()});
    }
    void checkURLSafeStateFailed(browser::LMCheckURLSafeState& check, int code) override {
        events.push_back({false, code, check.originUrlStr()});
    }
};

class URLSafeCheckTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // A fixed virtual date makes whatever is derived from the wall clock the same on each run.
        platform::WallClock::setVirtualDate(platform::Date(1796781600.0));
        package_ = (std::filesystem::path(home()) / "package").string();
        std::filesystem::create_directories(package_);
        ASSERT_TRUE(platform::PropertyList::writeFile(platform::Value::dictionary({{"CFBundleName", "t"}}),
                                                      package_ + "/Info.plist"));
        ASSERT_TRUE(platform::PropertyList::writeFile(
            platform::Value::dictionary({{"com.cn", true}, {"co.uk", true}}), package_ + "/SpecialDomainSuffix.plist"));
        writePackageWhiteList({"www.white.test", "white.test/page"});
        platform::Bundle::setMainBundlePath(package_);
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("127.0.0.1", browser::kURLCheckServerHostKey);
        defaults->setObject(platform::Value(static_cast<long long>(server_.httpPort())), browser::kURLCheckHTTPPortKey);
        defaults->setObject(platform::Value(static_cast<long long>(server_.udpPort())), browser::kURLCheckUDPPortKey);
        defaults->setString("testsign01", browser::kURLCheckSigningWordKey);
        defaults->setString("tsrc", browser::kURLCheckTabletSourceKey);
        defaults->setString("tsrc", browser::kURLCheckPhoneSourceKey);
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        recorder_ = std::make_shared<CheckRecorder>();
    }
    void TearDown() override {
        // A test may have taken the network away; the status belongs to the process, so it is put
        // back for the next test.
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        KesuTest::TearDown();
    }
    // "good" in the package: a leading space, then the digests of the lookup keys.
    void writePackageWhiteList(const std::vector<std::string>& keys) {
        std::string text;
        for (const auto& key : keys) text += " " + browser::Tools::MD5Encode(key);
        // A failed ASSERT leaves just this helper, not its caller, but the test is marked as
        // failed.
        ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString(text), package_ + "/good", true));
    }
    std::shared_ptr<browser::LMCheckURLSafeState> start(const std::string& url) {
        auto check = browser::LMCheckURLSafeState::create(recorder_, url);
        check->doURLCheck();
        return check;
    }
    // Runs the start and the deferred request, then waits for the service's answer.
    void startAndAnswer(const std::string& url) {
        // Counting from here allows repeated calls: with two events already recorded, the wait
        // ends at the third. An event reported during the start itself counts as well.
        std::size_t before = recorder_->events.size();
        start(url);
        advance(0.1);
        advance(0.2);
        ASSERT_TRUE(runUntil([&] { return recorder_->events.size() > before; }));
    }

    fakes::FakeURLCheckServer server_;
    std::string package_;
    std::shared_ptr<CheckRecorder> recorder_;
};
