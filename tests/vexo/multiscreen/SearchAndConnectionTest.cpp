/*
 * Drives the shared connect model through searches, connections, losses and reconnections while
 * the tests move the clock themselves, so that limits of many seconds can be checked to a fraction
 * of one. Answers reach the model in two ways: handed straight to nscreen_message_callback, where
 * their effect can be read on return, or sent by a FakeTelevision to the phone's port, where the
 * test has to wait for them. Results are read from three places: the time-stamped events of a
 * Recorder, the state of the model and its devices, and the messages a television received.
 * Heartbeat times count from the fixture's start, so a test that lets time pass before connecting
 * has to set it again. The last tests cover the control model's choice of request and the device
 * object on its own.
 */
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "tests/support/StdStreams.h"
#include "tests/vexo/multiscreen/MultiscreenFixture.h"
#include "vexo/multiscreen/NScreenConnectModel.h"
#include "vexo/multiscreen/NScreenControlModel.h"

using namespace vexo;

namespace {
// Implements both delegate interfaces, so one class can listen as connect delegate or as status
// delegate. Tests that need to tell the two apart install two instances and compare their counts.
struct Recorder : NScreenConnectDelegate, NScreenStatusDelegate {
    std::vector<std::pair<std::string, double>> events;
    // The time comes from the clock the tests advance, so differences between events are in that
    // clock's seconds.
    void note(const std::string& e) { events.emplace_back(e, platform::Clock::now()); }
    void didFinishSearchDevice() override { note("finish"); }
    void didConnect() override { note("connect"); }
    void didLoseConnect() override { note("lose"); }
    void didReConnect() override { note("reconnect"); }
    void didConnectFail() override { note("fail"); }
    void wifiConnectDidChange(bool reachable) override { note(reachable ? "wifi yes" : "wifi no"); }
    int count(const std::string& e) const {
        int n = 0;
        for (auto& [name, t] : events) n += name == e;
        return n;
    }
    // Gives the time of the first event of that name, or -1 when there was none. Callers assert
    // the count first, since -1 would otherwise slip into their arithmetic as a time.
    double timeOf(const std::string& e) const {
        for (auto& [name, t] : events)
            if (name == e) return t;
        return -1;
    }
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// membership.
std::vector<std::string> names(const std::vector<NScreenDevicePtr>& devices) {
    std::vector<std::string> out;
    for (auto& d : devices) out.push_back(d->name());
    return out;
}
}  // namespace

class SearchAndConnectionTest : public MultiscreenTest {
protected:
    void SetUp() override {
        MultiscreenTest::SetUp();
        model = NScreenConnectModel::shareNScreenConnectModel();
        recorder = std::make_shared<Recorder>();
        model->setConnectDelegate(recorder);
        start = platform::Clock::now();
    }
    // Undoes SetUp in reverse: the connection is stopped and the reference dropped before the base
    // fixture takes down what lies beneath them.
    void TearDown() override {
        model->stopConnectDevice();
        model.reset();
        MultiscreenTest::TearDown();
    }

    // A find-peer answer handed to the receive handler as the core would.
    void answerSearch(const std::string& sender, const std::string& name) {
        const std::string text = sender + ";" + name + ";12";
        auto m = FakeTelevision::message(1, 0x9001, &text);
        nscreen_message_callback(0x9001, m.data(), static_cast<int>(m.size()), sender.c_str());
    }

    // Gives the heartbeats (type 0xF003) a television received, as whole seconds since start. The
    // small addition keeps a beat stamped 2.9999999 from being floored to 2 instead of 3.
    std::vector<double> beatTimes(FakeTelevision& tv) {
        std::vector<double> out;
        for (auto& d : tv.receivedOfType(0xF003)) out.push_back(std::floor(d.clock - start + 1e-6));
        return out;
    }
    // Connects to the fake television and waits until it heard the first heartbeat and was answered.
    void connectTo(FakeTelevision& tv) {
        // A failed ASSERT leaves this helper but not the test that called it, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(model->connectDevice(deviceAt(tv.address(), tv.name())));
        ASSERT_TRUE(tv.waitFor([](auto& r) { return !r.empty(); }));
        settle(tv);
    }
    // Builds a device with nothing but an address and a name. Tests read the connection's state
    // through ConnectDevice(), not through the object they passed in.
    NScreenDevicePtr deviceAt(const std::string& ip, const std::string& name) {
        auto d = NScreenDevice::create();
        d->setIpAddr(ip);
        d->setName(name);
        return d;
    }

    std::shared_ptr<NScreenConnectModel> model;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(SearchAndConnectionTest, AnUnknownMessageIsLoggedWithEveryByte) {
    // The explicit length keeps the zero byte and what follows it; built from the literal alone,
    // the string would end after "ab".
    const std::string bytes("ab\0cd", 5);
    kesu_test::StdStreams streams;
    nscreen_message_callback(0x7777, reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<int>(bytes.size()), "127.0.0.3");
    EXPECT_TRUE(streams.contains("Unknon message!\n"));
    // Matches only if the log wrote by length: output that stopped at the zero byte would lack
    // "cd".
    EXPECT_TRUE(streams.contains(bytes + "\n\n")) << streams.out();
}

TEST_F(SearchAndConnectionTest, ASearchListsTheTelevisionsSortedAndAsksTheirVersions) {
    // The three orders differ on purpose of the check: by address the names run b, C, a, by byte
    // value C, a, b, and only a comparison that ignores case gives the expected a, b, C.
    auto b = television("127.0.0.2", "b");
    auto c = television("127.0.0.3", "C");
    auto a = television("127.0.0.4", "a");
    ASSERT_TRUE(model->searchPeerWithtimeOut(4.0));
    ASSERT_TRUE(runUntil([] { return NScreenConnectModel::foundDevices().size() == 3; }));
    // A found television is asked for its version with 0xF01B. The request arriving there does not
    // mean the answer is back, hence the second wait for the versions.
    ASSERT_TRUE(a->waitFor([](auto& r) { return !r.empty() && r.back().type == 0xF01B; }));
    ASSERT_TRUE(runUntil([] {
        for (auto& d : NScreenConnectModel::foundDevices())
            if (d->version() != std::optional<std::string>("0.4.9.1")) return false;
        return true;
    }));
    // All three televisions have answered by now, yet the search runs to its time limit: nothing
    // is told at 3.9 s, and the result comes at 4.0 s.
    advance(3.9);
    EXPECT_EQ(recorder->count("finish"), 0);
    advance(0.1);
    ASSERT_EQ(recorder->count("finish"), 1);
    ASSERT_TRUE(model->peerArray());
    EXPECT_EQ(names(*model->peerArray()), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ((*model->peerArray())[0]->ipAddr(), "127.0.0.4");
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey(kNScreenHaveSearchSmartPlayerKey));
}

TEST_F(SearchAndConnectionTest, SearchEndDropsDevicesUnseenForMoreThanTwentySeconds) {
    // The ages at the search's end decide. These two are seen at 0 s and "kept" at 0.5 s; the
    // search runs from 0.5 to 20.5 s, so they are 20.5 s old and go, while "kept" is exactly 20 s
    // old and stays. With two stale neighbours, a removal that skipped the element after an erased
    // one would leave the second.
    answerSearch("127.0.0.2", "first dropped");
    answerSearch("127.0.0.3", "second dropped");
    advance(0.5);
    answerSearch("127.0.0.4", "kept");
    ASSERT_TRUE(model->searchPeerWithtimeOut(20.0));
    advance(20.0);
    EXPECT_EQ(names(*model->peerArray()), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(names(NScreenConnectModel::foundDevices()), (std::vector<std::string>{"kept"}));

    // The published object stays, and carries its device's new address.
    auto published = (*model->peerArray())[0];
    // The same name from another address updates the existing entry instead of adding one, because
    // the name is a device's identity.
    answerSearch("127.0.0.9", "kept");
    ASSERT_TRUE(model->searchPeerWithtimeOut(1.0));
    advance(1.0);
    ASSERT_EQ(model->peerArray()->size(), 1u);
    // Compares the pointers, not the contents: whoever holds the published device sees its new
    // address without fetching the list again.
    EXPECT_EQ((*model->peerArray())[0], published);
    EXPECT_EQ(published->ipAddr(), "127.0.0.9");
}

// The kept device follows its television: to the new address it answers a search from (its heartbeats
// would otherwise go where nothing answers, and the connection be lost for good), and to the version it
// answers (the play-info request follows the version).
TEST_F(SearchAndConnectionTest, TheKeptDeviceFollowsItsTelevisionsAddressAndVersion) {
    auto tv = deviceAt("127.0.0.2", "tv");
    ASSERT_TRUE(model->connectDevice(tv));
    answerSearch("127.0.0.3", "tv");
    EXPECT_EQ(model->ConnectDevice()->ipAddr(), "127.0.0.3");

    // The version comes first, then the address. That address is the one the device moved to just
    // above, so this step relies on the search answer having been handled.
    const std::string text = "0.4.9.1;127.0.0.3";
    auto m = FakeTelevision::message(1, 0xF01B, &text);
    nscreen_message_callback(0xF01B, m.data(), static_cast<int>(m.size()), "127.0.0.3");
    ASSERT_EQ(NScreenConnectModel::foundDevices().size(), 1u);
    EXPECT_EQ(NScreenConnectModel::foundDevices()[0]->version(), std::optional<std::string>("0.4.9.1"));
    EXPECT_EQ(model->ConnectDevice()->version(), std::optional<std::string>("0.4.9.1"));
}

TEST_F(SearchAndConnectionTest, AnEmptySearchLeavesTheUserDefaultAndNoWifiEmptiesTheLists) {
    ASSERT_TRUE(model->searchPeerWithtimeOut(2.0));
    advance(2.0);
    EXPECT_EQ(recorder->count("finish"), 1);
    // An empty list and no list mean different things: a search that ended without finding
    // anything publishes an empty one, while the lack of WiFi below takes the list away
    // altogether.
    EXPECT_TRUE(model->peerArray() && model->peerArray()->empty());
    EXPECT_FALSE(
        platform::UserDefaults::standardUserDefaults()->boolForKey(kNScreenHaveSearchSmartPlayerKey));

    // Puts a device in the found list, so that its emptying below can be seen.
    answerSearch("127.0.0.2", "tv");
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    EXPECT_FALSE(model->searchPeerWithtimeOut(2.0));
    // How often the loss of WiFi is told is left open; it has to be told at least once and be the
    // last event.
    EXPECT_GE(recorder->count("wifi no"), 1);
    EXPECT_EQ(recorder->events.back().first, "wifi no");
    EXPECT_FALSE(model->peerArray());
    EXPECT_TRUE(NScreenConnectModel::foundDevices().empty());
    advance(3.0);
    EXPECT_EQ(recorder->count("finish"), 1);  // no search was started
    // The status is set through a static call and does not belong to this fixture, so it is put
    // back here.
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
}

// A cancelled search delivers nothing; a search whose broadcast cannot go restarts the core and ends at once.
TEST_F(SearchAndConnectionTest, ACancelledOrUnsentSearchEndsWithoutAResult) {
    // With a device already found, the missing peerArray below comes from the cancelling and not
    // from having nothing to list.
    answerSearch("127.0.0.2", "tv");
    ASSERT_TRUE(model->searchPeerWithtimeOut(2.0));
    EXPECT_TRUE(model->stopSearchPeer());
    advance(3.0);
    EXPECT_EQ(recorder->count("finish"), 0);
    EXPECT_FALSE(model->peerArray());

    model->nscreenModel()->closeNetwork();
    EXPECT_FALSE(model->searchPeerWithtimeOut(2.0));
    // The clock has not moved since the call, so the finish was told at once. The 3 s that follow
    // pass the 2 s limit and show that no timer was left to tell it again.
    EXPECT_EQ(recorder->count("finish"), 1);
    EXPECT_TRUE(nscreen_is_started());
    advance(3.0);
    EXPECT_EQ(recorder->count("finish"), 1);
    EXPECT_FALSE(model->peerArray());
}

// A WiFi-status answer marks the found device at the address it names as set up, or not when its first part
// is empty; an answer of one part changes nothing.
TEST_F(SearchAndConnectionTest, AWifiStatusAnswerMarksTheFoundDeviceAtItsAddress) {
    answerSearch("127.0.0.2", "tv");
    answerSearch("127.0.0.3", "other");
    auto status = [](const std::string& text) {
        auto m = FakeTelevision::message(1, 0xF010, &text);
        nscreen_message_callback(0xF010, m.data(), static_cast<int>(m.size()), "127.0.0.2");
    };
    // One flag for each found device in list order, so the second flag shows that the other device
    // is left alone.
    auto configured = [] {
        std::vector<bool> out;
        for (auto& d : NScreenConnectModel::foundDevices()) out.push_back(d->isConfig());
        return out;
    };
    status("home;127.0.0.2");
    EXPECT_EQ(configured(), (std::vector<bool>{true, false}));
    // Sent while the flag is true: if the single part were taken for an empty first part, the flag
    // would turn false.
    status("127.0.0.2");
    EXPECT_EQ(configured(), (std::vector<bool>{true, false}));
    status(";127.0.0.2");
    EXPECT_EQ(configured(), (std::vector<bool>{false, false}));
}

// Becoming active before any television was ever found runs a search of five seconds with no one told: its
// only result is the user default.
TEST_F(SearchAndConnectionTest, BecomingActiveBeforeAnyTelevisionWasFoundSearchesSilentlyForFiveSeconds) {
    // The default being false is what makes the activation start the silent search.
    platform::UserDefaults::standardUserDefaults()->setBool(false, kNScreenHaveSearchSmartPlayerKey);
    platform::Application::sharedApplication()->becomeActive();
    EXPECT_FALSE(model->connectDelegate());
    answerSearch("127.0.0.2", "tv");
    advance(4.9);
    // The television has already answered, but the default is written when the search ends, not
    // when a device is found.
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->boolForKey(kNScreenHaveSearchSmartPlayerKey));
    advance(0.1);
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey(kNScreenHaveSearchSmartPlayerKey));
    EXPECT_EQ(recorder->count("finish"), 0);
}

TEST_F(SearchAndConnectionTest, AnsweringTelevisionConnectsWithinASecond) {
    auto tv = television("127.0.0.2", "tv");
    ASSERT_NO_FATAL_FAILURE(connectTo(*tv));
    stepUntil(1.0, tv.get());
    EXPECT_EQ(recorder->count("connect"), 1);
    EXPECT_TRUE(model->ConnectDevice()->connected());
    EXPECT_EQ(NScreenConnectModel::connectState(), NSCREEN_STATE_CONNECTED);
}

TEST_F(SearchAndConnectionTest, SilentTelevisionGetsThreeHeartbeatsThenFails) {
    auto tv = television("127.0.0.2", "tv");
    // A silent television answers nothing but still records what it receives, which is how its
    // heartbeats can be listed below.
    tv->setSilent(true);
    // A host other than the kept device answering heartbeats keeps nothing alive.
    auto other = television("127.0.0.3", "other");
    ASSERT_TRUE(model->connectDevice(deviceAt("127.0.0.2", "tv")));
    // The bound on the passes ends the loop when no failure ever comes, and the assertion below
    // then reports it.
    for (int i = 0; i < 70 && recorder->count("fail") == 0; ++i) {
        other->sendToPhone(FakeTelevision::message(1, 0xF003, nullptr), phonePort);
        step();
        settle(*tv);
    }
    // The gaps grow from 3 to 6 s, and no further heartbeat goes out before the connection gives
    // up.
    EXPECT_EQ(beatTimes(*tv), (std::vector<double>{0, 3, 9}));
    ASSERT_EQ(recorder->count("fail"), 1);
    // More than 10 whole seconds of the clock after the start.
    EXPECT_GT(std::floor(recorder->timeOf("fail") + 1e-6) - std::floor(start + 1e-6), 10.0);
    EXPECT_LE(recorder->timeOf("fail") - start, 11.2);
    EXPECT_EQ(recorder->count("connect"), 0);
    EXPECT_FALSE(model->ConnectDevice()->shouldConnect());
}

TEST_F(SearchAndConnectionTest, SilenceLosesTheConnectionOnceAndAnswersBringItBack) {
    auto status = std::make_shared<Recorder>();
    model->setStatusDelegate(status);
    auto tv = television("127.0.0.2", "tv");
    ASSERT_TRUE(model->connectDevice(deviceAt("127.0.0.2", "tv")));
    EXPECT_EQ(status->count("reconnect"), 1);  // connectDevice tells the status delegate at once
    tv->waitFor([](auto& r) { return !r.empty(); });
    settle(*tv);
    stepUntil(4.0, tv.get());
    ASSERT_EQ(recorder->count("connect"), 1);
    tv->setSilent(true);
    // Taken once the television is silent, so it marks the last answer before the loss.
    const long long lastAnswer = NScreenConnectModel::lastAnswerTime();
    stepUntil(40.0, tv.get());
    ASSERT_EQ(recorder->count("lose"), 1);
    EXPECT_EQ(status->count("lose"), 1);
    // The loss needs more than 20 whole seconds of silence: after a last answer at second 3 it is
    // told when the clock reads 24.
    EXPECT_EQ(std::floor(recorder->timeOf("lose") + 1e-6) - lastAnswer, 21);
    EXPECT_FALSE(model->ConnectDevice()->connected());

    tv->setSilent(false);
    stepUntil(48.0, tv.get());
    EXPECT_EQ(recorder->count("reconnect"), 1);
    // The first of the two came from connectDevice itself, the second from the connection's
    // return.
    EXPECT_EQ(status->count("reconnect"), 2);
    EXPECT_EQ(recorder->count("lose"), 1);
    EXPECT_TRUE(model->ConnectDevice()->connected());

    // A second connectDevice while connected passes through loss and back.
    ASSERT_TRUE(model->connectDevice(deviceAt("127.0.0.2", "tv")));
    stepUntil(58.0, tv.get());
    EXPECT_EQ(recorder->count("lose"), 2);
    EXPECT_EQ(recorder->count("reconnect"), 2);
    // A first connection is told as "connect" once; each later return in this test is told as
    // "reconnect", even the one after a new connectDevice call.
    EXPECT_EQ(recorder->count("connect"), 1);
}

// Connecting another television without a stop ends the earlier connection: no more heartbeats go to the
// television left, while the new one gets them.
TEST_F(SearchAndConnectionTest, ConnectingAnotherTelevisionEndsTheEarlierConnection) {
    auto first = television("127.0.0.2", "first");
    auto second = television("127.0.0.3", "second");
    ASSERT_TRUE(model->connectDevice(deviceAt("127.0.0.2", "first")));
    ASSERT_TRUE(first->waitFor([](auto& r) { return !r.empty(); }));
    stepUntil(4.0);
    ASSERT_TRUE(model->connectDevice(deviceAt("127.0.0.3", "second")));
    const double switched = platform::Clock::now();
    stepUntil(20.0);
    int left = 0;
    // Adds 1 for a heartbeat stamped after the switch. The comparison is strict, so a beat sent at
    // the very moment of the switch does not count.
    for (auto& d : first->receivedOfType(0xF003)) left += d.clock > switched;
    EXPECT_EQ(left, 0);
    // Two beats show that the new connection keeps running; one would only show that it started.
    EXPECT_GE(second->receivedOfType(0xF003).size(), 2u);
}

// Reconnecting starts a new connection thread for the kept television: it counts the silence from its own
// start, so the connection is lost at once, and the answer to its first heartbeat brings it back.
TEST_F(SearchAndConnectionTest, ReconnectingStartsANewConnectionToTheKeptTelevision) {
    auto tv = television("127.0.0.2", "tv");
    ASSERT_NO_FATAL_FAILURE(connectTo(*tv));
    stepUntil(4.0, tv.get());
    ASSERT_EQ(recorder->count("connect"), 1);
    EXPECT_TRUE(model->reConnectDevice());
    EXPECT_TRUE(model->ConnectDevice()->shouldConnect());
    stepUntil(12.0, tv.get());
    EXPECT_EQ(recorder->count("lose"), 1);
    EXPECT_EQ(recorder->count("reconnect"), 1);
    EXPECT_TRUE(model->ConnectDevice()->connected());
}

TEST_F(SearchAndConnectionTest, ResumingTheApplicationReconnectsRatherThanConnects) {
    // With the default true, the activation does not start the silent search, which would take the
    // connect delegate away and leave the recorder deaf to what follows.
    platform::UserDefaults::standardUserDefaults()->setBool(true, kNScreenHaveSearchSmartPlayerKey);
    auto app = platform::Application::sharedApplication();
    app->becomeActive();
    advance(1.0);  // the resume of that activation finds no device yet
    // A second has passed since SetUp, so start is moved up to the moment of connecting.
    start = platform::Clock::now();
    auto tv = television("127.0.0.2", "tv");
    ASSERT_TRUE(model->connectDevice(deviceAt("127.0.0.2", "tv")));
    tv->waitFor([](auto& r) { return !r.empty(); });
    settle(*tv);
    stepUntil(2.0, tv.get());
    ASSERT_EQ(recorder->count("connect"), 1);

    app->resignActive();
    EXPECT_FALSE(nscreen_is_started());
    EXPECT_EQ(NScreenConnectModel::connectState(), NSCREEN_STATE_LOST);
    // Forgets the beats from before the pause, so that the front of the list is the first one
    // after the resume.
    tv->clearReceived();
    app->becomeActive();
    EXPECT_TRUE(nscreen_is_started());
    // The resume comes one second after the activation, so the delay of the first heartbeat is
    // counted from there.
    const double resumedAt = platform::Clock::now() + 1.0;
    stepUntil(12.0, tv.get());
    const auto beats = tv->receivedOfType(0xF003);
    ASSERT_FALSE(beats.empty());
    // This tells a reconnection from a plain connection, whose first heartbeat goes out at once.
    // With the activation at 2 s the resume is at 3 s, and the first beat has to come after 8 s,
    // well inside the 12 s run.
    EXPECT_GT(beats.front().clock - resumedAt, 5.0);
    EXPECT_EQ(recorder->count("reconnect"), 1);
    EXPECT_EQ(recorder->count("connect"), 1);
}

TEST_F(SearchAndConnectionTest, PlayInfoReachesTheStatusDelegateOnlyFromTheKeptDevice) {
    struct PlayInfo : NScreenStatusDelegate {
        std::vector<platform::Value> infos;
        void didReceivePlayInfo(const platform::Value& info) override { infos.push_back(info); }
    };
    auto status = std::make_shared<PlayInfo>();
    model->setStatusDelegate(status);
    auto tv = television("127.0.0.2", "tv");
    auto stranger = television("127.0.0.3", "stranger");
    // Silence stops the automatic answers only; messages the test sends with sendToPhone still go
    // out.
    tv->setSilent(true);
    ASSERT_TRUE(model->connectDevice(deviceAt("127.0.0.2", "tv")));
    const std::string play = "url=a\nduration=1000";
    const std::string music = "1000;2000;playing;u;audio";
    // The stranger's message goes first, so if it were let through it would show up as a fourth
    // entry.
    stranger->sendToPhone(FakeTelevision::message(1, 0xF01E, &play), phonePort);
    tv->sendToPhone(FakeTelevision::message(1, 0xF00F, &play), phonePort);
    tv->sendToPhone(FakeTelevision::message(1, 0xF01E, &play), phonePort);
    tv->sendToPhone(FakeTelevision::message(1, 0xF00E, &music), phonePort);
    ASSERT_TRUE(runUntil([&] { return status->infos.size() >= 3; }));
    // Keeps the loop running a little after the third message, so that a late fourth one would be
    // caught by the exact count.
    platform::RunLoop::current().runFor(0.05);
    ASSERT_EQ(status->infos.size(), 3u);
    // The key is the message type in decimal: 0xF00F is 61455 and 0xF00E is 61454. Play info of
    // type 0xF01E is filed under 61455 as well, so the reader of the second entry looks in the
    // same place.
    EXPECT_EQ(status->infos[0]["61455"].stringValue(), play);
    EXPECT_EQ(status->infos[1]["61455"].stringValue(), play);
    EXPECT_EQ(status->infos[2]["61454"].stringValue(), music);
}

TEST_F(SearchAndConnectionTest, ControlModelPicksThePlayInfoRequestByVersion) {
    auto tv = television("127.0.0.2", "tv");
    tv->setSilent(true);
    auto control = NScreenControlModel::create();
    // Without a connected device the commands return false.
    EXPECT_FALSE(control->volumeDown());
    EXPECT_FALSE(control->getPlayInfo());
    std::string mediaName = "film.mkv";
    // The name is supplied by a function that reads the local variable, so changing mediaName in
    // the loop below changes what the control model sees.
    control->setCurrentMediaName([&] { return mediaName; });
    auto device = deviceAt("127.0.0.2", "tv");
    control->setConnectedDevice(device);
    struct Case {
        std::optional<std::string> version;
        const char* media;
        std::uint32_t type;
    };
    const Case cases[] = {
        {"0.4.8.0", "film.mkv", 0xF01E},    {"0.5", "film.mkv", 0xF01E},
        {"0.4.10.0", "film.mkv", 0xF00F},   {"0.4.10.0", "song.mp3", 0xF00E},
        {"0.4.8", "film.mkv", 0xF00F},      {"0.4.7.9", "film.mkv", 0xF00F},
        {std::nullopt, "film.mkv", 0xF00F}, {std::nullopt, "song.mp3", 0xF00E},
    };
    for (const Case& c : cases) {
        device->setVersion(c.version);
        mediaName = c.media;
        // Emptied each round, so that the front message is the request of this case and not of the
        // one before.
        tv->clearReceived();
        ASSERT_TRUE(control->getPlayInfo());
        ASSERT_TRUE(tv->waitFor([](auto& r) { return !r.empty(); }));
        EXPECT_EQ(tv->received().front().type, c.type) << c.version.value_or("none") << " " << c.media;
    }
    tv->clearReceived();
    ASSERT_TRUE(control->seektoPosition(61));
    ASSERT_TRUE(tv->waitFor([](auto& r) { return !r.empty(); }));
    // The position 61 goes out multiplied by 1000, as 61000, in the four bytes from offset 12.
    EXPECT_EQ(u32At(tv->received().front().bytes, 12), 61000u);
}

TEST(NScreenDeviceTest, IdentityIsTheNameAndAClonesDoesNotKeepConnecting) {
    auto a = NScreenDevice::create();
    a->setName("tv");
    a->setIpAddr("127.0.0.2");
    a->setShouldConnect(true);
    a->setConnected(true);
    a->setVersion("0.4.9.1");
    a->setSearchTime(5.0);
    auto b = NScreenDevice::create();
    b->setName("tv");
    b->setIpAddr("127.0.0.3");
    // Equal although the addresses differ, which is what lets a television keep its entry when its
    // address changes.
    EXPECT_TRUE(a->isEqualtoDevice(b.get()));
    EXPECT_LT(b->searchTime(), -1e6);  // a new device counts as never seen
    auto c = a->clone();
    // Of the values set above, the wish to connect is the one a clone drops; the connected flag,
    // address, version and search time come along.
    EXPECT_FALSE(c->shouldConnect());
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(c->ipAddr(), "127.0.0.2");
    EXPECT_EQ(c->version(), std::optional<std::string>("0.4.9.1"));
    EXPECT_EQ(c->searchTime(), 5.0);
}
