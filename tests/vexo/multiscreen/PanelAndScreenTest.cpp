/*
 * Drives the television control panel, first on its own and then through the remote screen that
 * owns one, and checks what the user sees and what reaches a fake television over UDP. One fixture
 * builds on the other: the panel fixture records button tags and drag ends, and the remote one
 * adds the shared controller and a recorder of its quit calls. Play info goes straight into the
 * controller in some tests and comes from the fake's answers in others. Time has to be moved by
 * hand, and the fake must have read its datagrams before a test counts them or claims that none
 * came.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/base/PercentEscape.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "tests/support/QuarterTurns.h"
#include "tests/vexo/multiscreen/MultiscreenFixture.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/multiscreen/VXNScreenImage.h"
#include "vexo/multiscreen/VXNScreenLayout.h"
#include "vexo/multiscreen/VXNScreenText.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/VXScrollLabel.h"

using namespace vexo;
using platform::Rect;

namespace {
// A link whose fields are parted by '|'. The third is the file name the panel is expected to show
// when a television reports this link.
const std::string kLink = "vexo://123|DA39A3EE5E6B4B0D3255BFEF95601890AFD80709|Big Movie.mkv|";

// Stands in for the owner that gets playing back. `responds` is what the screen is told when it
// asks whether the quit call is taken; with false, the screen is expected to post
// VXNoti_playnscreenstatus instead.
struct QuitRecorder : NScreenQuitDelegate {
    // True by default, so a quit lands in `quits` unless a test turns this off first.
    bool responds = true;
    int stops = 0;
    std::vector<double> quits;
    void playClientStatus() override { ++stops; }
    bool respondsToPlayNScreenStatus() const override { return responds; }
    void playNScreenStatus(double seconds) override { quits.push_back(seconds); }
};

// Counts rather than flags the call, so a connection announced twice would show up as 2.
struct ConnectRecorder : NScreenConnectDelegate {
    int connects = 0;
    void didConnect() override { ++connects; }
};

// Wraps a television's text the way the controller receives it: a dictionary with one entry, keyed
// by the message type in decimal. "61455" is 0xF00F, the key=value form of play info, and "61454"
// is 0xF00E, the old music form parted by semicolons.
platform::Value playInfo(const char* key, const std::string& text) {
    return platform::Value::dictionary({{key, platform::Value(text)}});
}

// The toasts on the window showing `text`.
int toastsWith(const platform::View& window, const std::string& text) {
    int n = 0;
    // Looks at the window's direct subviews alone, so a toast counts only while it is still
    // attached there. The comparison adds 1 for a matching text and 0 for another.
    for (auto& v : window.subviews())
        if (auto toast = std::dynamic_pointer_cast<VXAlertView>(v)) n += toast->textLabel()->text() == text;
    return n;
}
}  // namespace

// Gives each test a fresh panel on a key window of 768 by 1024 points. The frames written out in
// the tests, such as (150, 236, 466, 553), hold for this size and the upright orientation.
class PanelTest : public MultiscreenTest {
protected:
    void SetUp() override {
        MultiscreenTest::SetUp();
        VXPlatformDeviceEnvironment::install();
        window = platform::Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        // The tests expect show() to put the panel and its cover on this window without being
        // handed it, so it has to be the key window before any panel is shown.
        platform::Application::sharedApplication()->setKeyWindow(window);
        panel = NScreenControlView::create();
        // Both callbacks capture the fixture and write to `tags` and `dragEnds`, which is how
        // tests see a press or the end of a drag without a controller behind the panel.
        panel->initControlWithTarget([this](platform::Control& c) { tags.push_back(c.tag()); });
        panel->setSliderDragEndWithTarget([this] { ++dragEnds; });
    }
    // The fixed order is pause, quit, volume up, volume down, mute, slider; the expected vectors
    // rely on it. The stop button is left out, so no status check here speaks for it.
    std::vector<bool> enabled() const {
        return {panel->pauseButton()->isEnabled(),      panel->quitButton()->isEnabled(),
                panel->volumeUpButton()->isEnabled(),   panel->volumeDownButton()->isEnabled(),
                panel->volumeMuteButton()->isEnabled(), panel->progressSlider()->isEnabled()};
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<NScreenControlView> panel;
    // Tags in the order of the presses, so a comparison with a whole vector also catches an extra
    // or swapped call.
    std::vector<long> tags;
    int dragEnds = 0;
};

// Pins the starting state that the later tests build on: controls on, times at zero, and a slider
// whose maximum is 0 until a duration is known.
TEST_F(PanelTest, ANewPanelIsEnabledAndReadsZero) {
    const std::vector<bool> all(6, true);
    EXPECT_EQ(enabled(), all);
    EXPECT_EQ(panel->progressLabel()->text(), "00:00:00");
    EXPECT_EQ(panel->videoTimeLabel()->text(), "00:00:00");
    EXPECT_EQ(panel->progressSlider()->maximumValue(), 0);
    EXPECT_EQ(panel->frame(), Rect(150, 236, 466, 553));
    EXPECT_EQ(panel->stopButton()->tag(), 1004);
    panel->stopButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    panel->hideButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // 1004 belongs to the stop button and 1008 to the hide button. The tag is all the target gets
    // to tell the controls apart, so changing one breaks whoever switches on it.
    EXPECT_EQ(tags, (std::vector<long>{1004, 1008}));
    // Stacked bottom to top: backgrounds, the six buttons, slider, name, times, hide and show buttons.
    const std::vector<const platform::View*> stack = {
        panel->ctrlViewTopBgView().get(),
        panel->ctrlViewMiddleBgView().get(),
        panel->ctrlViewbuttomBgView().get(),
        panel->stopButton().get(),
        panel->pauseButton().get(),
        panel->quitButton().get(),
        panel->volumeUpButton().get(),
        panel->volumeDownButton().get(),
        panel->volumeMuteButton().get(),
        panel->progressSlider().get(),
        panel->videoNameLabel().get(),
        panel->progressLabel().get(),
        panel->videoTimeLabel().get(),
        panel->hideButton().get(),
        panel->showButton().get(),
    };
    // Raw pointers are compared, so the check covers identity, order and number at once: a part
    // added to the panel fails here until it is given its place in the list.
    std::vector<const platform::View*> stacked;
    for (const auto& part : panel->subviews()) stacked.push_back(part.get());
    EXPECT_EQ(stacked, stack);
    panel->setHidden(true);  // only records the flag
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(panel->Hidden());
}

// Status 0 enables the six controls, 1 disables them and 2 disables quit alone. The test then
// follows how a repeated status is skipped and how one set during an animation is held back.
TEST_F(PanelTest, StatusesApplyOnceAndWaitForAnimations) {
    panel->setStatus(2);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true, true, true}));
    // Switched on behind the panel's back, so that a second run of status 2 would be visible as
    // quit going off again.
    panel->quitButton()->setEnabled(true);
    panel->setStatus(2);  // the same status again changes nothing
    EXPECT_TRUE(panel->quitButton()->isEnabled());

    panel->setStatus(1);
    EXPECT_EQ(enabled(), std::vector<bool>(6, false));
    // Hiding applies 0 at once, then defers what comes during its animation.
    int hidden = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_hideCtrlView, nullptr, [&](const platform::Notification&) { ++hidden; });
    // The panel stands at 1 here, with its controls off, which is why finding them on straight
    // after the call proves that hiding applied 0 without waiting for the animation.
    panel->hide();
    EXPECT_EQ(enabled(), std::vector<bool>(6, true));
    // Two statuses arrive during the animation and only the later one is kept: nextStatus reads 0,
    // and the 1 before it never reaches the controls.
    panel->setStatus(1);
    panel->setStatus(0);
    EXPECT_EQ(panel->nextStatus(), 0);
    EXPECT_EQ(enabled(), std::vector<bool>(6, true));
    // Goes past the end of the hiding animation, when the held status is applied and the notice
    // has been posted exactly once.
    advance(0.6);
    EXPECT_FALSE(panel->isAnimating());
    EXPECT_EQ(enabled(), std::vector<bool>(6, true));
    EXPECT_EQ(panel->currentStatus(), 0);
    EXPECT_EQ(hidden, 1);
    // Minimized, the panel is a square of 65 points and the stop button has shrunk to no size at
    // (25, 25). A bare setHidden, tested further down, leaves that button's frame alone.
    EXPECT_EQ(panel->frame().size, (platform::Size{65, 65}));
    EXPECT_EQ(panel->stopButton()->frame(), Rect(25, 25, 0, 0));

    // 7 changes no control but lets the next status apply even when it is the one shown.
    panel->setStatus(1);
    // Enabled by hand as a marker. Without the 7 in between, the second 1 would be skipped as a
    // repeat and the button would stay on.
    panel->pauseButton()->setEnabled(true);
    panel->setStatus(7);
    EXPECT_TRUE(panel->pauseButton()->isEnabled());
    panel->setStatus(1);
    EXPECT_FALSE(panel->pauseButton()->isEnabled());
}

// A tap maps its x linearly onto the duration and counts as the end of a drag, so it seeks just as
// letting go of the slider does.
TEST_F(PanelTest, TapsOnTheSliderSeekAndTheTurnFollowsTheOrientation) {
    panel->setCurrentPosition(30, 120);
    // Read once, as the cases take the slider's width to be the same for each duration.
    const double width = panel->progressSlider()->frame().width();
    struct Case {
        double x;
        int total;
        int value;
    };
    // Both ends, the middle and an unknown duration: half the width of 120 s gives 60, while a
    // total of 0 must give 0 even for a tap at the far end.
    const Case cases[] = {{0, 120, 0}, {width, 120, 120}, {width / 2, 120, 60}, {width, 0, 0}};
    int expectedEnds = 0;
    for (const Case& c : cases) {
        panel->setCurrentPosition(0, c.total);
        panel->sliderTappedAt(c.x);
        EXPECT_EQ(panel->progressSlider()->value(), c.value) << c.x;
        // Exactly one drag end for each tap, including the one on a slider without a duration.
        EXPECT_EQ(++expectedEnds, dragEnds);
    }
    EXPECT_EQ(panel->progressLabel()->text(), "00:00:00");
    for (auto [o, angle] : {std::pair{3, 90.0}, {4, -90.0}, {2, 180.0}, {1, 0.0}}) {
        panel->adjustImageWithInterfaceOrientation(o);
        const auto t = panel->transform();
        // The angle is read back from the matrix, where a half turn may come out as 180 or -180.
        // That is why absolute values are compared, and the sign of a quarter turn is not checked
        // at this point.
        EXPECT_NEAR(std::abs(std::atan2(t.b, t.a) * 180 / M_PI), std::abs(angle), 1e-6) << o;
    }
}

// Shown on the window, the panel reads upright after any number of Ctrl+R turns, turned as the interface is.
TEST_F(PanelTest, TheShownPanelReadsUprightAfterAnyNumberOfTurns) {
    // The turns are made on the whole interface here, not on the panel alone as in the test above,
    // so the window gets a root controller and the device has to report its orientation.
    window->setRootViewController(platform::ViewController::create());
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    kesu_test::afterEachNumberOfTurns(*window, [this] { advance(1); }, [this](int) {
        // Shown afresh in each round and dismissed at its end, so the turn comes from how the
        // interface stands at that moment and not from the round before.
        panel->show();
        // Carries out pending layout before time moves on, so the check does not see frames from
        // before the turn.
        panel->layoutIfNeeded();
        advance(0.5);
        kesu_test::expectUpright(*panel, *window);
        panel->dismiss();
    });
}

// Mute and pause pictures; the dimming cover that show adds and dismiss takes away; the minimized square
// that a bare setHidden gives on the next layout pass, leaving the other parts where they were.
TEST_F(PanelTest, PicturesCoverAndTheMinimizedSquare) {
    // The pictures load afresh on each call: compare them by their pixels.
    const auto same = [](const std::shared_ptr<platform::Image>& a, const std::shared_ptr<platform::Image>& b) {
        return a && b && a->pngData() == b->pngData();
    };
    const auto& mute = *panel->volumeMuteButton();
    // If the two pictures were alike, the comparisons that follow would hold whichever one the
    // button showed. The play and pause pictures get the same check below.
    ASSERT_FALSE(same(VXNScreenImage::volumeMuteImage(false), VXNScreenImage::volumeRecoverImage(false)));
    panel->setMute(true);
    // For the volume pictures, true picks the one for an enabled button and false the one for a
    // disabled button. Muting has to change both, or a disabled panel would show the wrong mark.
    EXPECT_TRUE(same(mute.imageForState(platform::ControlStateNormal), VXNScreenImage::volumeMuteImage(true)));
    EXPECT_TRUE(same(mute.imageForState(platform::ControlStateDisabled), VXNScreenImage::volumeMuteImage(false)));
    panel->setMute(false);
    EXPECT_TRUE(same(mute.imageForState(platform::ControlStateDisabled), VXNScreenImage::volumeRecoverImage(false)));
    ASSERT_FALSE(same(VXNScreenImage::playImage(false), VXNScreenImage::pauseImage(false)));
    // The button shows what a press will do, so a paused video has the play picture. Here the
    // argument means highlighted, unlike that of the volume pictures.
    panel->setPause(true);
    EXPECT_TRUE(same(panel->pauseButton()->imageForState(platform::ControlStateNormal), VXNScreenImage::playImage(false)));
    EXPECT_TRUE(same(panel->pauseButton()->imageForState(platform::ControlStateHighlighted), VXNScreenImage::playImage(true)));

    // A view already on the window: the panel has to come above it, and dismissing the panel must
    // take away the cover and leave this one attached.
    auto other = platform::View::create(Rect(0, 0, 10, 10));
    window->addSubview(other);
    panel->show();
    auto cover = panel->coverView();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->superview(), window);
    EXPECT_EQ(cover->alpha(), 0.5);
    EXPECT_EQ(window->subviews().back(), panel);
    panel->dismiss();
    EXPECT_FALSE(panel->superview());
    EXPECT_FALSE(cover->superview());
    panel->show();
    // The test still holds the first cover, so its address cannot be reused, and a different
    // pointer really means that show() made a new one.
    EXPECT_NE(panel->coverView(), cover);
    EXPECT_EQ(other->superview(), window);

    panel->hide();
    advance(0.6);
    // Minimizing fades the cover out but keeps it, so maximize() can bring the same view back to
    // 0.5.
    EXPECT_EQ(panel->coverView()->alpha(), 0);
    panel->maximize();
    // The show button loses its frame at once, before the animation has run, while cover and panel
    // are checked only after it.
    EXPECT_EQ(panel->showButton()->frame(), Rect());
    advance(0.6);
    EXPECT_EQ(panel->coverView()->alpha(), 0.5);
    EXPECT_EQ(panel->frame(), Rect(150, 236, 466, 553));

    // Taken before the flag is set: the layout pass below moves the panel and the show button to
    // their minimized places and must leave this frame as it is.
    const Rect stop = panel->stopButton()->frame();
    panel->setHidden(true);
    panel->refreshLayoutWithOrientation(1);
    EXPECT_EQ(panel->frame(), VXNScreenLayout::view_controlView_HidenRectWithOrientation(1));
    EXPECT_EQ(panel->showButton()->frame(), VXNScreenLayout::btn_show_rectWithOrientation(1));
    EXPECT_EQ(panel->stopButton()->frame(), stop);
}

// Adds the shared remote controller and a recorder as its quit delegate. The controller is reached
// through a shared accessor, so connection and references are let go between tests.
class RemoteScreenTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        screen = NScreenCtrlViewController::sharedNScreenCtrlViewController();
        quit = std::make_shared<QuitRecorder>();
        screen->setNscreenQuitDelegate(quit);
    }
    void TearDown() override {
        // The connection is ended and the test's hold on the controller dropped before the base
        // class runs nscreen_clean, which closes the core beneath them.
        NScreenConnectModel::shareNScreenConnectModel()->stopConnectDevice();
        screen.reset();
        PanelTest::TearDown();
    }
    // The controller's own panel. The `panel` of the base fixture is a separate one that these
    // tests do not touch.
    NScreenControlView& remotePanel() { return *screen->nscreenControlView(); }
    static NScreenDevicePtr deviceAt(const std::string& ip, const std::string& name) {
        auto device = NScreenDevice::create();
        device->setIpAddr(ip);
        device->setName(name);
        return device;
    }
    // Play-info requests among the datagrams, old or new.
    static long asks(const std::vector<FakeTelevision::Datagram>& r) {
        // Counts both request types, 0xF01E and the older 0xF00F, so a check for silence holds
        // whichever one the device's version calls for.
        return std::count_if(r.begin(), r.end(), [](auto& d) { return d.type == 0xF01E || d.type == 0xF00F; });
    }
    std::shared_ptr<NScreenCtrlViewController> screen;
    std::shared_ptr<QuitRecorder> quit;
};

// Status 0 means the television plays the media handed over, 2 that it plays something else, and 1
// that it told nothing usable. The name on the panel follows the same choice.
TEST_F(RemoteScreenTest, PlayInfoSetsStatusNameAndProgress) {
    screen->setMediaName("Big Movie.mkv", "file:///m/Private Documents/Big Movie.mkv", 0);
    auto& p = remotePanel();
    struct Case {
        const char* what;
        platform::Value info;
        int status;
        std::string name;
        std::string position;
        std::string duration;
    };
    // The path has a '+' where the media's own has a space, and its other space is escaped. It
    // must still count as the same file, or the user's own video would be shown as a stranger's.
    const std::string ours =
        "url=" + platform::addPercentEscapes("file:///m/Private+Documents/Big Movie.mkv");
    // The rows run in order on one screen, and a row that lacks a reading keeps the one before:
    // "nothing known" still shows 00:01:30 and 00:45:00. Times come in milliseconds, so 90000 is
    // 90 s. The old form puts duration before position: "8000;4000" is second 4 of 8. Without a
    // fourth field there is no address, and the name falls back to the media's own.
    const Case cases[] = {
        {"ours", playInfo("61455", ours + "\nduration=2700000\nposition=90000\nstate=playing"), 0,
         "Big Movie.mkv", "00:01:30", "00:45:00"},
        {"nothing known", playInfo("61455", "url=x\nduration=0\nposition="), 1, "Big Movie.mkv", "00:01:30",
         "00:45:00"},
        {"another file",
         playInfo("61455", "state\nurl=http://h/dir/Other.mp4\nposition=5000\nduration=10000"), 2,
         "Other.mp4", "00:00:05", "00:00:10"},
        {"another link", playInfo("61455", "url=" + kLink + "\nposition=1000\nduration=2000"), 2,
         "Big Movie.mkv", "00:00:01", "00:00:02"},
        {"old music, four fields", playInfo("61454", "8000;4000;play;http://h/song.mp3"), 2, "song.mp3",
         "00:00:04", "00:00:08"},
        {"old music, three fields", playInfo("61454", "8000;6000;play"), 2, "Big Movie.mkv", "00:00:06",
         "00:00:08"},
        // Too short to hold a duration: read as nothing known.
        {"old music, two fields", playInfo("61454", "8000;6000"), 1, "Big Movie.mkv", "00:00:06", "00:00:08"},
    };
    for (const Case& c : cases) {
        screen->didReceivePlayInfo(c.info);
        EXPECT_EQ(p.currentStatus(), c.status) << c.what;
        EXPECT_EQ(p.videoNameLabel()->text(), c.name) << c.what;
        EXPECT_EQ(p.progressLabel()->text(), c.position) << c.what;
        EXPECT_EQ(p.videoTimeLabel()->text(), c.duration) << c.what;
    }
    // In seconds, from the 6000 ms of the three-field row; the row after it was too short to
    // change it.
    EXPECT_EQ(screen->currentPlaybackTime(), 6);
    // While the slider is dragged, positions do not move the display.
    p.setIsDraggingSlider(true);
    // 99000 ms would read 00:01:39, so the unchanged 00:00:06 shows that a late answer cannot pull
    // the slider from under the finger.
    screen->didReceivePlayInfo(playInfo("61455", ours + "\nduration=2700000\nposition=99000"));
    EXPECT_EQ(p.progressLabel()->text(), "00:00:06");
    EXPECT_FALSE(screen->playFinished());
}

// The fake is there and listening, but no connection was made, so starting and quitting must both
// stay local.
TEST_F(RemoteScreenTest, WithoutAConnectedTelevisionNothingIsSent) {
    auto tv = television("127.0.0.2", "tv");
    screen->setMediaName("a.mkv", "http://h/a.mkv", 3);
    screen->startControl();
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_FALSE(screen->isPolling());
    remotePanel().quitButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // The delegate hears 0 and not the 3 s the media was set with, as nothing was ever played on a
    // television.
    EXPECT_EQ(quit->quits, std::vector<double>{0});
    quit->responds = false;
    int posted = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_playnscreenstatus, nullptr, [&](const platform::Notification&) { ++posted; });
    remotePanel().quitButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(posted, 1);
    // Leaves a short real time for a stray datagram to arrive; checking at once could pass only
    // because it was still under way.
    platform::RunLoop::current().runFor(0.05);
    EXPECT_TRUE(tv->received().empty());
}

// The panel's buttons send their commands to the kept television and show their marks; the end of a slider
// drag seeks there and asks for play info again two seconds later; the hide button lets the quit delegate go.
TEST_F(RemoteScreenTest, ThePanelsControlsSendTheirCommandsAndShowTheirMarks) {
    auto tv = television("127.0.0.2", "tv");
    auto device = deviceAt("127.0.0.2", "tv");
    ASSERT_TRUE(NScreenConnectModel::shareNScreenConnectModel()->connectDevice(device));
    screen->didReConnect();  // the control model now talks to the kept television
    auto& p = remotePanel();
    auto press = [](const std::shared_ptr<platform::Button>& button) {
        button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    };
    // A hash of the PNG bytes stands for the picture, as each call loads a new image object; 0
    // stands for no picture.
    auto print = [](const std::shared_ptr<platform::Image>& image) {
        return image ? std::hash<std::string>{}(image->pngData().toString()) : size_t{0};
    };
    auto muteMark = [&] { return print(p.volumeMuteButton()->imageForState(platform::ControlStateNormal)); };
    auto pauseMark = [&] { return print(p.pauseButton()->imageForState(platform::ControlStateNormal)); };
    const size_t muted = print(VXNScreenImage::volumeMuteImage(true));
    const size_t sounding = print(VXNScreenImage::volumeRecoverImage(true));
    const size_t paused = print(VXNScreenImage::playImage(false));
    const size_t playing = print(VXNScreenImage::pauseImage(false));

    // Each volume key must clear the mark, and a second mute press in a row must clear it too. The
    // order of the presses fixes the values expected from the wire further down.
    press(p.volumeMuteButton());
    EXPECT_EQ(muteMark(), muted);
    press(p.volumeUpButton());
    EXPECT_EQ(muteMark(), sounding);
    press(p.volumeMuteButton());
    press(p.volumeDownButton());
    EXPECT_EQ(muteMark(), sounding);
    press(p.volumeMuteButton());
    press(p.volumeMuteButton());
    EXPECT_EQ(muteMark(), sounding);
    press(p.pauseButton());
    EXPECT_EQ(pauseMark(), paused);
    press(p.pauseButton());
    EXPECT_EQ(pauseMark(), playing);
    // A volume key clears the mute, so the next mute mutes again.
    ASSERT_TRUE(tv->waitFor([](auto& r) {
        // Four presses of mute and four key commands, two for volume and two for pause, make the 8
        // awaited here.
        return std::count_if(r.begin(), r.end(), [](auto& d) { return d.type == 0xF01C || d.type == 0x8001; }) >= 8;
    }));
    // The header takes 12 bytes, so a mute message has its value in the first word at 12, and a
    // key message has its code in the second word at 16.
    std::vector<std::uint32_t> mutes, keys;
    for (auto& d : tv->receivedOfType(0xF01C)) mutes.push_back(u32At(d.bytes, 12));
    for (auto& d : tv->receivedOfType(0x8001)) keys.push_back(u32At(d.bytes, 16));
    // The third press of mute sends 1 again because the volume key before it had cleared the mute;
    // only the fourth, straight after it, sends 0.
    EXPECT_EQ(mutes, (std::vector<std::uint32_t>{1, 1, 1, 0}));
    // 24 is volume up, 25 volume down, and 85 is sent for pausing and resuming alike.
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{24, 25, 85, 85}));

    // Moving the slider shows its place; letting go seeks there, and the poll asks again 2 s later.
    p.progressSlider()->setMaximumValue(2700);
    // The fraction is dropped, not rounded: 754.6 shows as 12 min 34 s, which is 754 s, and the
    // seek below carries 754000 ms.
    p.progressSlider()->setValue(754.6);
    p.progressSlider()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_EQ(p.progressLabel()->text(), "00:12:34");
    EXPECT_EQ(p.videoTimeLabel()->text(), "00:45:00");
    screen->sliderAction();
    ASSERT_TRUE(tv->waitFor([](auto& r) {
        return std::any_of(r.begin(), r.end(), [](auto& d) { return d.type == 0xF009; });
    }));
    EXPECT_EQ(u32At(tv->receivedOfType(0xF009).front().bytes, 12), 754000u);
    // Stops just short of the 2 s pause and then crosses it, which pins the delay from both sides.
    // The fake has to catch up first, or a request sent too early might go unnoticed.
    advance(1.9);
    FakeTelevision::waitUntilAllRead(2.0);
    EXPECT_EQ(asks(tv->received()), 0);
    advance(0.1);
    EXPECT_TRUE(tv->waitFor([&](auto& r) { return asks(r) > 0; }));

    // Hidden with its own button, the panel forgets who handed the media over: quitting then posts the notice.
    int posted = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_playnscreenstatus, nullptr, [&](const platform::Notification&) { ++posted; });
    press(p.hideButton());
    press(p.quitButton());
    // The recorder still answers that it takes the call, so an empty list means the screen dropped
    // the delegate, not that it was turned down.
    EXPECT_TRUE(quit->quits.empty());
    EXPECT_EQ(posted, 1);
}

// While controlling: a lost WiFi shows the lost toast; the end of playing while the panel is minimized shows no
// toast; resigning stops the poll and coming back to the foreground starts it one second later.
TEST_F(RemoteScreenTest, WifiLossTheEndWhileMinimizedAndTheApplicationsTurns) {
    platform::UserDefaults::standardUserDefaults()->setBool(true, kNScreenHaveSearchSmartPlayerKey);
    auto app = platform::Application::sharedApplication();
    app->becomeActive();
    advance(1.0);  // the resume of that activation finds no device yet
    auto tv = television("127.0.0.2", "tv");
    auto device = deviceAt("127.0.0.2", "tv");
    // stepUntil measures from `start`, so it is set right before connecting.
    start = platform::Clock::now();
    ASSERT_TRUE(NScreenConnectModel::shareNScreenConnectModel()->connectDevice(device));
    ASSERT_TRUE(tv->waitFor([](auto& r) { return !r.empty(); }));
    settle(*tv);
    // The device counts as connected only after heartbeats were answered, which takes these passes
    // of the connection thread; startControl would not play without it.
    stepUntil(1.0, tv.get());
    ASSERT_TRUE(NScreenConnectModel::shareNScreenConnectModel()->ConnectDevice()->connected());
    screen->setMediaName("a.mkv", "http://h/a.mkv", 0);
    screen->initStatus();
    remotePanel().show();
    screen->startControl();
    ASSERT_TRUE(screen->isPlaying());

    // A change that leaves WiFi on must stay quiet; only its loss brings the toast and status 1.
    screen->wifiConnectDidChange(true);
    EXPECT_EQ(toastsWith(*window, VXNScreenText::loseConnectText()), 0);
    screen->wifiConnectDidChange(false);
    EXPECT_EQ(remotePanel().currentStatus(), 1);
    EXPECT_EQ(toastsWith(*window, VXNScreenText::loseConnectText()), 1);

    screen->didReceivePlayInfo(playInfo("61455", "url=http://h/a.mkv\nduration=10000\nposition=5000"));
    // Marks the panel as minimized without any animation. With it, the end of playing still
    // disables the controls, but there is no toast and playFinished stays false.
    remotePanel().setHidden(true);
    screen->didReceivePlayInfo(playInfo("61455", "END"));
    EXPECT_EQ(remotePanel().currentStatus(), 1);
    EXPECT_EQ(toastsWith(*window, VXNScreenText::finishPlayText()), 0);
    EXPECT_FALSE(screen->playFinished());

    // Gets the poll going again after the loss and the end above, so that there is one for the
    // background to stop.
    screen->didReConnect();
    ASSERT_TRUE(screen->isPolling());
    app->enterBackground();
    EXPECT_FALSE(screen->isPolling());
    // Clears earlier requests, so those counted afterwards were sent after coming back. The 0.9 s
    // and 0.1 s steps pin the delay of one second from both sides.
    tv->clearReceived();
    app->becomeActive();
    advance(0.9);
    FakeTelevision::waitUntilAllRead(2.0);
    EXPECT_EQ(asks(tv->received()), 0);
    advance(0.1);
    EXPECT_TRUE(tv->waitFor([&](auto& r) { return asks(r) > 0; }));
}

// One session from search to stop. Each part starts from the state the last one left, and the
// times given to stepUntil count from the moment of connecting.
TEST_F(RemoteScreenTest, AVideoIsHandedOverPolledLostRegainedAndStopped) {
    // Bedroom has the higher address but must come first in the list, which shows that the order
    // follows the names and not the addresses.
    auto bedroom = television("127.0.0.3", "Bedroom");
    auto living = television("127.0.0.2", "living");
    auto model = NScreenConnectModel::shareNScreenConnectModel();
    auto connect = std::make_shared<ConnectRecorder>();
    model->setConnectDelegate(connect);

    // A 4 s search lists both, sorted, with their versions.
    ASSERT_TRUE(model->searchPeerWithtimeOut(4.0));
    // Versions arrive after the devices themselves, and the clock must not end the search before
    // both are known: the version decides which play-info request is sent later.
    ASSERT_TRUE(runUntil([] {
        auto found = NScreenConnectModel::foundDevices();
        if (found.size() != 2) return false;
        for (auto& d : found)
            if (!d->version()) return false;
        return true;
    }));
    advance(4.0);
    ASSERT_TRUE(model->peerArray());
    ASSERT_EQ(model->peerArray()->size(), 2u);
    EXPECT_EQ((*model->peerArray())[0]->name(), "Bedroom");
    auto chosen = (*model->peerArray())[1];
    EXPECT_EQ(chosen->ipAddr(), "127.0.0.2");

    // Connecting brings didConnect.
    start = platform::Clock::now();
    ASSERT_TRUE(model->connectDevice(chosen));
    living->waitFor([](auto& r) { return !r.empty() && r.back().type == 0xF003; });
    settle(*living);
    stepUntil(1.0, living.get());
    ASSERT_EQ(connect->connects, 1);

    // The remote screen hands the link over at 90 s; the television receives the intent byte for byte.
    living->clearReceived();
    living->setPlayInfo("url=" + platform::addPercentEscapes(kLink) + "\nduration=2700000\nposition=90000");
    // The position goes out in whole seconds as milliseconds, so 90.4 becomes "90000" in the
    // intent.
    screen->setMediaName("Big Movie.mkv", kLink, 90.4);
    screen->initStatus();
    remotePanel().show();
    screen->startControl();
    ASSERT_TRUE(screen->isPlaying());
    ASSERT_TRUE(living->waitFor([](auto& r) {
        for (auto& d : r)
            if (d.type == 0x9003) return true;
        return false;
    }));
    const auto intent = living->receivedOfType(0x9003).front().bytes;
    // After the header come the action, a count of 4, four pairs of key and value, and two zero
    // words. Numbers such as the position travel as text. The link goes out raw here, though the
    // play info set above reports it escaped.
    EXPECT_EQ(body(intent), BodyBuilder()
                                .str("vexo.intent.action.REMOTE_PLAY_VIDEO")
                                .u32(4)
                                .str("REMOTE_VIDEO_PATH")
                                .str(kLink)
                                .str("REMOTE_PLAY_TYPE")
                                .str("1")
                                .str("REMOTE_VIDEO_NAME")
                                .str("Big Movie.mkv")
                                .str("REMOTE_VIDEO_POSITION")
                                .str("90000")
                                .u32(0)
                                .u32(0)
                                .bytes);

    // 2 s later the poll asks every second (the device's version takes the current request), and the
    // panel shows name, position and duration.
    EXPECT_EQ(remotePanel().currentStatus(), 1);
    // The handover came about 1 s after connecting, so the poll asks near 3 s and 4 s; stopping at
    // 4.2 s leaves room for the two requests expected below.
    stepUntil(4.2, living.get());
    ASSERT_TRUE(runUntil([&] { return remotePanel().progressLabel()->text() == "00:01:30"; }));
    EXPECT_GE(living->receivedOfType(0xF01E).size(), 2u);
    EXPECT_TRUE(living->receivedOfType(0xF00F).empty());
    EXPECT_EQ(remotePanel().videoNameLabel()->text(), "Big Movie.mkv");
    EXPECT_EQ(remotePanel().videoTimeLabel()->text(), "00:45:00");
    EXPECT_EQ(remotePanel().currentStatus(), 0);
    // A reconnection starts the poll at once: the request leaves before the main loop turns.
    living->clearReceived();
    screen->didReConnect();
    EXPECT_TRUE(living->waitFor(
        [](auto& r) { return std::any_of(r.begin(), r.end(), [](auto& d) { return d.type == 0xF01E; }); },
        2.0));
    // The picture goes to the gallery directory when one is set and not empty, and to the test's
    // own home otherwise.
    const char* gallery = std::getenv("KESU_GALLERY_DIR");
    const std::string png =
        (std::filesystem::path(gallery && *gallery ? gallery : home()) / "remote-panel.png").string();
    ASSERT_TRUE(window->writeSnapshotPNG(png));
    auto shot = platform::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 768);
    EXPECT_EQ(shot->pixelHeight(), 1024);
    // One point lies 233 by 200 inside the panel's corner, the other on the dimmed window outside
    // it. A clear difference in colour means the panel was really painted.
    const auto inside = shot->pixelAt(150 + 233, 236 + 200), outside = shot->pixelAt(20, 20);
    EXPECT_GT(std::abs(inside.red() - outside.red()) + std::abs(inside.green() - outside.green()) +
                  std::abs(inside.blue() - outside.blue()),
              0.1);

    // 21 s of silence bring the lost toast and status 1; answers bring the poll back.
    living->setSilent(true);
    const long long lastAnswer = NScreenConnectModel::lastAnswerTime();
    // Stops at the first pass that shows the loss, so the clock then gives the exact limit. 200
    // passes of 0.2 s make 40 s, well past the 21 awaited.
    for (int i = 0; i < 200 && remotePanel().currentStatus() != 1; ++i) step();
    // The small addend keeps a sum of many 0.2 s steps that falls just under a whole second from
    // being floored to the one before.
    EXPECT_EQ(std::floor(platform::Clock::now() + 1e-6) - lastAnswer, 21);
    EXPECT_EQ(remotePanel().currentStatus(), 1);
    EXPECT_EQ(toastsWith(*window, VXNScreenText::loseConnectText()), 1);
    stepUntil(30.0, living.get());
    EXPECT_FALSE(screen->isPolling());
    living->setSilent(false);
    // Ten seconds give the connection time to hear answers again and the poll time to restart by
    // itself; the test does not call didReConnect here.
    stepUntil(40.0, living.get());
    EXPECT_TRUE(screen->isPolling());
    ASSERT_TRUE(runUntil([&] { return remotePanel().currentStatus() == 0; }));

    // The end of playing shows the finish toast once.
    living->setPlayInfo("END");
    // Three seconds leave room for more than one poll, and still just one toast may be on the
    // window.
    stepUntil(43.0, living.get());
    platform::RunLoop::current().runFor(0.05);
    EXPECT_EQ(remotePanel().currentStatus(), 1);
    EXPECT_EQ(toastsWith(*window, VXNScreenText::finishPlayText()), 1);
    EXPECT_TRUE(screen->playFinished());

    // Stop sends key 86 and hands playing back.
    living->clearReceived();
    remotePanel().stopButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(living->waitFor([](auto& r) {
        for (auto& d : r)
            if (d.type == 0x8001) return true;
        return false;
    }));
    // As with the other keys, the code is the second word after the header.
    EXPECT_EQ(u32At(living->receivedOfType(0x8001).front().bytes, 16), 86u);
    // Stopping calls playClientStatus once and takes the panel off the window, so the owner can go
    // on playing on the phone.
    EXPECT_EQ(quit->stops, 1);
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_FALSE(remotePanel().superview());
}
