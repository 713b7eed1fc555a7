// The television hand-over from a player screen against a fake television on loopback: the first
// appearance searches and connects the stored device, the TV button hands the item over with its address
// and position and stops the downloads, leaving the remote control plays on at the television's position
// and starts the downloads again; while a television plays, the factory sends it network downloads only.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/PercentEscape.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "tests/vexo/player/PlayerScreenFixture.h"
#include "tests/vexo/player/ScriptedScreen.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"

namespace {

using namespace vexo;
using player_test::ScriptedScreen;

// A task whose start and stop only count.
class CountingTask : public VXNetDownloadRecord {
public:
    std::string className() const override { return "VXCountingTask"; }
    // A start meant for playing is counted in plays and a plain one in starts, so the tests can
    // follow restarts of the download by starts alone.
    int startDownloadNeedPlay(bool play) override {
        ++(play ? plays : starts);
        return 0;
    }
    int stopDownload() override {
        ++stops;
        return 0;
    }
    int starts = 0, plays = 0, stops = 0;
};

// The message body is binary with text inside it, so the text is looked for as a run of bytes at
// any offset. This needs no knowledge of the fields around it, but it does not show which field
// held the text.
bool contains(const std::vector<unsigned char>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class TelevisionHandOverTest : public PlayerScreenTest {
protected:
    // Everything the first appearance of a screen looks at is prepared before a test makes one: a
    // television to be found, the name of the last device in its archive file, and the flag that a
    // search has been made. The archived name has to equal the television's name, or the search
    // finds a device that is not the stored one. The folder is created first because the archive
    // is written straight into it.
    void SetUp() override {
        PlayerScreenTest::SetUp();
        tv = television("127.0.0.2", "Living Room");
        const std::string file = home() + kLastConnectDeviceFile;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        ASSERT_TRUE(platform::KeyedArchiver::archiveRootObject(platform::Value("Living Room"), file));
        platform::UserDefaults::standardUserDefaults()->setBool(true, kNScreenHaveSearchSmartPlayerKey);
    }
    void TearDown() override {
        tv.reset();
        PlayerScreenTest::TearDown();
    }
    // Opens a screen for the record: its appearance searches for 3 s and connects the stored device.
    std::shared_ptr<ScriptedScreen> openAndConnect(const std::shared_ptr<VXMediaRecord>& record) {
        engine();
        auto screen = platform::ViewController::make<ScriptedScreen>();
        screen->setList({VXPlayEntry(record)}, 0);
        show(screen);
        auto model = NScreenConnectModel::shareNScreenConnectModel();
        // The television answers over a socket, so the device must be in the found list before the
        // clock is moved past the 3 s of the search. Moving the clock first could end the search
        // with nothing found.
        EXPECT_TRUE(runUntil([] { return !NScreenConnectModel::foundDevices().empty(); }));
        advance(3.0);
        auto kept = model->ConnectDevice();
        EXPECT_TRUE(kept && kept->name() == "Living Room");
        // A function that returns a value cannot use the ASSERT macros, so a missing device is
        // recorded as a failure above and the screen is handed back early, before the null device
        // would be used.
        if (!kept) return screen;
        start = platform::Clock::now();
        // The connection has reached the television once its latest message has this type. The
        // list is tested for being empty first, since back() on an empty list is undefined.
        tv->waitFor([](auto& r) { return !r.empty() && r.back().type == 0xF003; });
        settle(*tv);
        stepUntil(1.0, tv.get());
        // The television having the message does not mean that this side has handled the reply, so
        // the device's own connected state is awaited as well.
        EXPECT_TRUE(runUntil([&] { return kept->connected(); }));
        return screen;
    }
    std::shared_ptr<FakeTelevision> tv;
};

TEST_F(TelevisionHandOverTest, TheItemGoesToTheTelevisionAndComesBackAtItsPosition) {
    // A download has to be running before the hand-over, or there would be nothing to stop and
    // later start again. It is for another file than the film, so the hand-over does not depend on
    // it.
    auto task = std::make_shared<CountingTask>();
    task->setFullPath(home() + "/other.mkv");
    task->setStatus(kDownloadStatusStopped);
    auto model = VXDownloadModel::sharedVXDownloadModel();
    model->addRecord(task);
    model->startDownload(task, false);
    ASSERT_EQ(task->starts, 1);

    auto record = VXMediaRecord::fileRecordWithFileName("film.mkv", home() + "/film.mkv");
    // The record starts at 120 and the player is later put at 130, so a saved position of 130 can
    // only have been read from the player at the hand-over.
    record->setPlaybackProgress(120);
    auto screen = openAndConnect(record);
    auto overlay = std::static_pointer_cast<VXPlayerView>(screen->view());
    EXPECT_TRUE(overlay->smartPlayerButton()->superview());
    screen->play();
    screen->scripted->now = 130;
    screen->scripted->total = 3000;

    // Messages from connecting are dropped, so the first 0x9003 message found below belongs to
    // this button press.
    tv->clearReceived();
    overlay->smartPlayerButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto remote = NScreenCtrlViewController::sharedNScreenCtrlViewController();
    EXPECT_TRUE(screen->enterGigScreen());
    EXPECT_EQ(screen->scripted->pauses, 1);
    ASSERT_TRUE(remote->isPlaying());
    EXPECT_EQ(remote->currentUrl(), record->smartPlayerUrl());
    EXPECT_EQ(record->playbackProgress(), 130) << "the position is saved before the hand-over";
    EXPECT_EQ(engine().callsStartingWith("SetNplusFile " + home() + "/film.mkv").size(), 1u);
    EXPECT_EQ(task->stops, 1) << "the downloads stop while the television plays";
    EXPECT_TRUE(model->downloadingArray().empty());
    // The count is kept here so that the check after leaving the remote control sees only the
    // starts made by leaving.
    const int startsBefore = task->starts;
    // The whole list is searched, not just its last entry, because other messages may follow the
    // one wanted.
    ASSERT_TRUE(tv->waitFor([](auto& r) {
        for (auto& d : r)
            if (d.type == 0x9003) return true;
        return false;
    }));
    const auto intent = tv->receivedOfType(0x9003).front().bytes;
    EXPECT_TRUE(contains(intent, record->smartPlayerUrl()));
    // The position travels in milliseconds: 130 s becomes 130000.
    EXPECT_TRUE(contains(intent, "130000"));

    // The remote panel has the touches.
    EXPECT_TRUE(overlay->controlViewHidden());
    // The same touch is sent again at the end of the test, where it does show the controls; here
    // it must do nothing because the television has the item.
    screen->touchesEnded({}, nullptr);
    EXPECT_TRUE(overlay->controlViewHidden());

    // The television reports 754 s; leaving the remote control plays on the device from there and
    // restarts the downloads.
    remote->didReceivePlayInfo(platform::Value::dictionary(
        {{kNScreenPlayInfoKey,
          platform::Value("url=" + platform::addPercentEscapes(record->smartPlayerUrl()) +
                          "\nduration=3000000\nposition=754000\nstate=playing")}}));
    // Quitting takes the last reported position, 754000 ms, and turns it into a seek to 754 s on
    // the device's player, which then plays. The stopped task is started once more and returns to
    // the downloading list.
    remote->nscreenControlView()->quitButton()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    EXPECT_EQ(screen->scripted->state(), 1);
    EXPECT_EQ(screen->scripted->seeks.back(), 754);
    EXPECT_EQ(task->starts, startsBefore + 1);
    EXPECT_EQ(model->downloadingArray().size(), 1u);
    screen->touchesEnded({}, nullptr);
    EXPECT_FALSE(overlay->controlViewHidden());
}

TEST_F(TelevisionHandOverTest, ASeedFileGoesOverWithItsTasksAddressAndLocalRecordsStayOffTheTelevision) {
    const std::string link = "vexo://1000|0123456789ABCDEF0123456789ABCDEF01234567|film.mkv|";
    // The task's hash is the one inside the link, and the seed record carries the same link; that
    // ties the two together although their files differ. The task must be in the model before the
    // hand-over, which looks there for an address.
    auto held = VXP2PDownloadRecord::downloadRecordWithHash("0123456789ABCDEF0123456789ABCDEF01234567");
    held->setUrl(link);
    held->setFullPath(home() + "/film.mkv");
    held->setStatus(kDownloadStatusStopped);
    VXDownloadModel::sharedVXDownloadModel()->addRecord(held);
    auto seed = VXMediaRecord::fileRecordWithFileName("film.zefa", home() + "/film.zefa");
    seed->setUrl(link);
    auto screen = openAndConnect(seed);
    screen->smartPlayerInside();
    auto remote = NScreenCtrlViewController::sharedNScreenCtrlViewController();
    ASSERT_TRUE(remote->isPlaying());
    EXPECT_EQ(remote->currentUrl(), link) << "an unfinished task is played from its link";

    // A local record opened while the television plays opens nothing, here or there.
    auto local = VXMediaRecord::fileRecordWithFileName("song.avi", home() + "/song.avi");
    // No controller comes back, the television's address stays as it was, and the engine is not
    // asked to serve the song, so the refusal comes before any part of a hand-over has begun.
    EXPECT_FALSE(VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecord(local));
    EXPECT_EQ(remote->currentUrl(), link);
    EXPECT_TRUE(engine().callsStartingWith("SetNplusFile " + home() + "/song.avi").empty());

    // Network music of the component's links does not go to the television.
    auto music = VXP2PDownloadRecord::downloadRecordWithHash("FFEEDDCCBBAA99887766554433221100FFEEDDCC");
    music->setName("song.mp3");
    music->setUrl("vexo://1000|FFEEDDCCBBAA99887766554433221100FFEEDDCC|song.mp3|");
    music->setFullPath(home() + "/song.mp3");
    music->setStatus(kDownloadStatusDownloading);
    EXPECT_FALSE(VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecord(music));
    EXPECT_EQ(remote->currentUrl(), link);
}

TEST_F(TelevisionHandOverTest, WithoutAConnectedTelevisionTheButtonOpensTheSearch) {
    // SetUp prepared a television and the search flag for the other tests. Both are taken back
    // before the screen appears, so its appearance neither connects a device nor shows the TV
    // button.
    tv.reset();
    platform::UserDefaults::standardUserDefaults()->setBool(false, kNScreenHaveSearchSmartPlayerKey);
    auto screen = platform::ViewController::make<ScriptedScreen>();
    screen->setList({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("a.mkv", "/media/a.mkv"))}, 0);
    show(screen);
    auto overlay = std::static_pointer_cast<VXPlayerView>(screen->view());
    EXPECT_FALSE(overlay->smartPlayerButton()->superview());
    screen->play();
    screen->smartPlayerInside();
    // play() left the scripted player in state 1, so a 2 here shows that it was paused before the
    // search opened.
    EXPECT_EQ(screen->scripted->state(), 2);
    EXPECT_FALSE(screen->enterGigScreen());
    auto presented = screen->presentedViewController();
    ASSERT_TRUE(presented) << "the device search";
    // Leaving the search plays the paused item again.
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_resumePlay);
    EXPECT_EQ(screen->scripted->state(), 1);
}

}  // namespace
