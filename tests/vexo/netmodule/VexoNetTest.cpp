#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/VexoIni.h"
#include "p2p/core/VexoNet.h"
#include "p2p/core/VexoNetRecords.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/KesuTest.h"
#include "tests/vexo/netmodule/RecordingEngine.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/netmodule/VexoNet.h"

namespace {

using vexo::VexoNet;
using namespace vexo::enginefake;

std::vector<std::string> g_finished;
void recordFinish(const char* hash) { g_finished.emplace_back(hash); }

class VexoNetTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        g_fake = &fake;
        fake.engine = &engine;
        g_finished.clear();
        VexoNet::setEngineEntry(&fakeCreate, &fakeRelease);
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> guard(fake.mutex);
            fake.open = true;
        }
        fake.changed.notify_all();
        VexoNet::sharedVexoNet()->waitForStart();
        VexoNet::sharedVexoNet()->clear();
        VexoNet::sharedVexoNet()->setDownloadFinishHandleFuc(nullptr);
        VexoNet::resetEngineEntry();
        KesuTest::TearDown();
        g_fake = nullptr;
    }
    std::shared_ptr<VexoNet> started() {
        auto net = VexoNet::sharedVexoNet();
        net->waitForStart();
        return net;
    }

    FakeEntry fake;
    RecordingEngine engine;
};

TEST_F(VexoNetTest, EachMethodMakesOneEngineCallWithItsArgumentsInOrder) {
    auto net = started();
    ASSERT_EQ(fake.creations, 1);
    EXPECT_STREQ(net->version(), "2.0.test");
    EXPECT_EQ(fake.dataPath, vexo::FileManagerCategory::systemDataPath());
    EXPECT_EQ(engine.calls.at(0), "SetDefaultDownPath " + vexo::FileManagerCategory::getDownloadPath());
    ASSERT_NE(engine.callback, nullptr);

    const std::string h = "00112233445566778899AABBCCDDEEFF00112233";
    char hash[41] = {};
    char text[64] = {};
    uint32_t length = 0;
    uint32_t count = 0;
    int64_t size = 0;
    int32_t read = 0;
    uint8_t bytes[8] = {};
    struct Case {
        std::function<int()> call;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {[&] { return net->createTaskWithSrcURL("vexo://1|a.mp4|x|", hash, "http://ref/"); },
         "CreateTask vexo://1|a.mp4|x| http://ref/ 1"},
        {[&] { return net->pauseTaskWithHash(h); }, "PauseTask " + h + " 0"},
        {[&] { return net->runTaskWithHash(h); }, "RunTask " + h + " 0"},
        {[&] { return net->playTaskWithHash(h, 2); }, "PlayTask " + h + " 2"},
        {[&] { return net->startDownload(h, true); }, "PlayTask " + h + " 0"},
        {[&] { return net->startDownload(h, false); }, "RunTask " + h + " 0"},
        {[&] { return net->deleteTaskWithHash(h); }, "DeleteTask " + h},
        {[&] { return net->queryFileLengthWithHash(h, &size); }, "QueryFileLength " + h + " 0"},
        {[&] { return net->setDownloadPosWithHash(h, 5000000000LL, true); },
         "SetDownloadPos " + h + " 5000000000 1"},
        {[&] { return net->setNetPara(true, false, true, true); }, "SetNetPara 1010"},
        {[&] { return net->queryAdUrlWithHash(h, text, &length, 4); }, "QueryAdUrl 4 " + h},
        {[&] { return net->reInitNetwork(); }, "ReInitNetwork 0"},
        {[&] { return net->forceReinitNetwork(); }, "ReInitNetwork 1"},
        {[&] { return net->setNetworkStatus(true); }, "SetNetworkStatus 1"},
        {[&] { return net->readFileWithHash(h, 1, bytes, 1LL << 33, 8, &read); },
         "ReadFile " + h + " 1 8589934592 8"},
        {[&] { return net->queryPeersWithHash(h, nullptr, &length, &count); }, "QueryPeers " + h},
        {[&] { return net->setFileIndexPositionWithHash(h, 9); }, "SetFileIndexPosition " + h + " 9"},
        {[&] { return net->vipSetUserInfo("u", "n", "e", "p"); }, "SetUserInfo u n e p"},
        {[&] { return net->vipSetBelvinPassword(bytes, 6); }, "SetServicePassword 6"},
        {[&] { return net->vipLogout(); }, "Logout"},
        {[&] { return net->vipSetTaskAccelerateWithhash(h, true); }, "SetTaskAccelerate " + h + " 1"},
        {[&] { return net->vipSetTaskAccelerateWithhash(h, false); }, "SetTaskAccelerate " + h + " 0"},
        {[&] { return net->vipSearchAccontWithHash(h); }, "SearchAccelerateHash " + h},
        {[&] { return net->SetNplusFile("/m/a.mp4"); }, "SetNplusFile /m/a.mp4"},
        {[&] { return net->setRateLimit(3); }, "SetRateLimit 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.call(), 7);
        EXPECT_EQ(engine.last(), c.expected);
    }
    EXPECT_STREQ(hash, "0123456789ABCDEF0123456789ABCDEF01234567");
    EXPECT_EQ(net->startDownload(std::nullopt, true), -6);
}

TEST_F(VexoNetTest, AnswersMinusOneWithoutEngineAndCreatesOnlyOnce) {
    fake.open = false;
    auto net = VexoNet::sharedVexoNet();
    // The first call starts the engine in the background and is answered before it exists.
    EXPECT_EQ(net->runTaskWithHash("AB"), -1);
    EXPECT_EQ(net->startDownload(std::nullopt, false), -6);
    {
        std::lock_guard<std::mutex> guard(fake.mutex);
        fake.open = true;
    }
    fake.changed.notify_all();
    net->waitForStart();
    EXPECT_EQ(net->initVexoNet(), 0);
    EXPECT_EQ(fake.creations, 1);
    EXPECT_EQ(net->runTaskWithHash("AB"), 7);

    net->clear();
    EXPECT_TRUE(engine.released);
    EXPECT_EQ(net->runTaskWithHash("AB"), -1);
    EXPECT_EQ(net->startDownload(std::string("AB"), true), -1);
    EXPECT_EQ(net->startDownload(std::nullopt, true), -6);
}

TEST_F(VexoNetTest, FailedCreationStillPostsCompletionAndAnswersMinusOne) {
    fake.fail = true;
    int posted = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        vexo::NotificationP2PInitComplete, nullptr, [&](const platform::Notification&) { ++posted; });
    auto net = started();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(net->vipLogout(), -1);
    EXPECT_EQ(net->initVexoNet(), -1);
}

TEST_F(VexoNetTest, RelaysCodeZeroToTheFinishHandlerWhateverTheKind) {
    auto net = started();
    net->setDownloadFinishHandleFuc(&recordFinish);
    const struct {
        int kind;
        int code;
        const char* text;
    } events[] = {{1, 0, "AAAA"}, {3, 28, nullptr}, {3, 0, "BBBB"}, {1, 5, "CCCC"}};
    for (const auto& e : events) engine.callback(e.kind, e.code, e.text);
    EXPECT_EQ(g_finished, (std::vector<std::string>{"AAAA", "BBBB"}));
}

TEST_F(VexoNetTest, ConfigurationIsReplacedKeepingTheStoredPeerId) {
    const std::string package = home() + "/package";
    platform::FileManager::defaultManager()->createDirectoryAtPath(package, true);
    {
        FILE* f = std::fopen((package + "/Info.plist").c_str(), "w");
        std::fputs("<plist version=\"1.0\"><dict/></plist>", f);
        std::fclose(f);
        f = std::fopen((package + "/VexoCfg.ini").c_str(), "w");
        std::fputs("[VEXOTERMINAL]\nprotocol=3\n[GLOBALINFO]\nspeedlimit=10\n", f);
        std::fclose(f);
    }
    platform::Bundle::setMainBundlePath(package);
    const std::string config = vexo::FileManagerCategory::systemDataPath() + "/VexoCfg.ini";
    {
        FILE* f = std::fopen(config.c_str(), "w");
        std::fputs(
            "[VEXOTERMINAL]\nprotocol=1\nUserID=00FF\nmediapath=/old/Media/\n[GLOBALINFO]\nspeedlimit=99\n",
            f);
        std::fclose(f);
    }
    const std::string caches = vexo::FileManagerCategory::cachesPath() + "/VexoPlayer";
    platform::FileManager::defaultManager()->createDirectoryAtPath(caches, true);

    started();
    EXPECT_EQ(VexoGetPrivateProfileInt("GLOBALINFO", "speedlimit", -1, config.c_str()), 10);
    EXPECT_EQ(VexoGetPrivateProfileInt("VEXOTERMINAL", "protocol", -1, config.c_str()), 3);
    char value[64] = {};
    VexoGetPrivateProfileString("VEXOTERMINAL", "UserID", "", value, sizeof value, config.c_str());
    EXPECT_STREQ(value, "00FF");
    // The media folder is the engine's to write again at its start; the packaged copy holds none.
    VexoGetPrivateProfileString("VEXOTERMINAL", "mediapath", "", value, sizeof value, config.c_str());
    EXPECT_STREQ(value, "");
    // The first start keeps the caches folder and marks the start; a later one removes the folder.
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(caches));
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("Init_Time"));
    EXPECT_EQ(VexoNet::sharedVexoNet()->initP2P(), 0);
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(caches));
}

TEST_F(VexoNetTest, ClearWaitsForCallsInFlight) {
    auto net = started();
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
        callers.emplace_back([&] {
            for (int n = 0; n < 2000 && !stop; ++n) net->setRateLimit(n);
        });
    std::this_thread::yield();
    net->clear();
    EXPECT_EQ(engine.inFlight.load(), 0);
    stop = true;
    for (auto& t : callers) t.join();
    EXPECT_FALSE(engine.calledAfterRelease);
    EXPECT_EQ(net->setRateLimit(1), -1);
}

}  // namespace

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "platform/base/Log.h"
#include "tests/support/FreePort.h"

namespace {

// The real engine behind the facade, on loopback with its local media server on a free port.
class VexoNetEngineTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        EngineSettings settings;
        settings.tempFolder = home() + "/";
        settings.homeFolder = home() + "/";
        settings.resolver = [](const std::string& host) -> uint32_t {
            in_addr address{};
            return inet_pton(AF_INET, host.c_str(), &address) == 1 ? address.s_addr : 0;
        };
        settings.localMediaServerPort = 0;
        settings.localAddress = htonl(INADDR_LOOPBACK);
        settings.listenBindAddress = htonl(INADDR_LOOPBACK);
        settings.stunServerHost = "127.0.0.1";
        settings.stunSecondaryHost = "127.0.0.1";
        settings.stunWaitMs = 5;
        settings.agentServerHost = "127.0.0.1";
        settings.resolveAttempts = 2;
        settings.resolveIntervalMs = 1;
        SetEngineSettings(settings);
        VexoNet::resetEngineEntry();
    }
    // Starts the real engine and waits for its start to end; `posted` counts the completion notices.
    std::shared_ptr<VexoNet> startEngine(std::atomic<int>& posted) {
        platform::NotificationCenter::defaultCenter()->addObserver(
            vexo::NotificationP2PInitComplete, nullptr, [&posted](const platform::Notification&) { ++posted; });
        VexoNet::initialize();
        auto net = VexoNet::sharedVexoNet();
        net->waitForStart();
        return net;
    }
    void TearDown() override {
        VexoNet::sharedVexoNet()->waitForStart();
        VexoNet::sharedVexoNet()->clear();
        EngineFolders::Reset();
        ResetEngineSettings();
        KesuTest::TearDown();
    }
};

TEST_F(VexoNetEngineTest, StartsPostsAndCreatesATaskForALink) {
    std::atomic<int> posted{0};
    auto net = startEngine(posted);
    ASSERT_EQ(posted.load(), 1);
    ASSERT_NE(net->version()[0], '\0');

    const std::string hash = "00112233445566778899AABBCCDDEEFF00112233";
    char created[41] = {};
    ASSERT_EQ(net->createTaskWithSrcURL("vexo://300000|" + hash + "|film.mp4|", created, ""), 0);
    EXPECT_STRCASEEQ(created, hash.c_str());
    TASKINFO info{};
    ASSERT_EQ(net->queryTaskWithHash(created, &info), 0);
    EXPECT_EQ(std::string(info.hash, 40), hash);
    EXPECT_EQ(net->pauseTaskWithHash(created), 0);
}

// The user's listen-port range bounds the port the started engine listens on; a value that is no range is
// reported and the engine still starts.
TEST_F(VexoNetEngineTest, ListenPortsSettingBoundsTheEnginesListeningPort) {
    const std::string range = kesu_test::freePortRange(20);
    ASSERT_FALSE(range.empty());
    unsigned first = 0, last = 0;
    ASSERT_EQ(std::sscanf(range.c_str(), "%u-%u", &first, &last), 2);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString(range, VexoNet::kEngineListenPortsKey);

    VexoNet::initialize();
    auto net = VexoNet::sharedVexoNet();
    net->waitForStart();
    ASSERT_EQ(net->initVexoNet(), 0);
    const unsigned port = g_listenPort.load();
    EXPECT_GE(port, first);
    EXPECT_LE(port, last);
    // Something accepts there.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "port " << port;
    ::close(probe);
}

// The NAT test's wait is the engine's own setting: tests set it in the engine's settings record, and no
// user default changes it.
TEST_F(VexoNetEngineTest, TheNatTestWaitIsTheEnginesSettingAndNoUserDefault) {
    platform::UserDefaults::standardUserDefaults()->setInteger(7, "KesuEngineStunWaitMs");
    std::atomic<int> posted{0};
    startEngine(posted);
    EXPECT_EQ(GetEngineSettings()->stunWaitMs, 5);
}

TEST_F(VexoNetEngineTest, AListenPortsValueThatIsNoRangeIsLoggedAndIgnored) {
    const std::string logPath = home() + "/engine-start.log";
    ASSERT_TRUE(platform::log::setOutputFile(logPath));
    platform::UserDefaults::standardUserDefaults()->setString("30000-20000", VexoNet::kEngineListenPortsKey);

    VexoNet::initialize();
    auto net = VexoNet::sharedVexoNet();
    net->waitForStart();
    EXPECT_EQ(net->initVexoNet(), 0);
    EXPECT_FALSE(GetEngineSettings()->listenRangeBinding);
    platform::log::flush();
    std::stringstream text;
    text << std::ifstream(logPath).rdbuf();
    EXPECT_NE(text.str().find("KesuEngineListenPorts \"30000-20000\" is not a port range FIRST-LAST: ignored"),
              std::string::npos)
        << text.str();
}

// When the engine cannot start, the reason it gives reaches the component's log line.
TEST_F(VexoNetEngineTest, AStartFailureLogsTheEnginesReason) {
    // Another program holds the local media server's port.
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held, 4), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    platform::UserDefaults::standardUserDefaults()->setInteger(port, VexoNet::kEngineMediaServerPortKey);
    const std::string logPath = home() + "/engine-start.log";
    ASSERT_TRUE(platform::log::setOutputFile(logPath));

    std::atomic<int> posted{0};
    auto net = startEngine(posted);
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(net->runTaskWithHash("00112233445566778899AABBCCDDEEFF00112233"), -1);
    ::close(held);

    platform::log::flush();
    std::stringstream text;
    text << std::ifstream(logPath).rdbuf();
    const std::string expected = "the engine could not be created in " + vexo::FileManagerCategory::systemDataPath() +
                                 ": the local media server cannot listen on port " + std::to_string(port) + ": " +
                                 std::strerror(EADDRINUSE);
    EXPECT_NE(text.str().find(expected), std::string::npos) << text.str();
}

}  // namespace
