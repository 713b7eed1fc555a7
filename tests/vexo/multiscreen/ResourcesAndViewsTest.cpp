/*
 * Checks which packaged picture and which frame the multiscreen panel gets for a device kind and
 * an orientation, and how its small views place, turn and remove themselves. The resource tests
 * steer a fake environment: they change its fields and then call the static picture and frame
 * methods, which answer for the values set at that moment, so the order of these lines matters.
 * The view tests install the platform's environment instead and work on a window of 768 by 1024,
 * moving time forward with advance to look at layouts and fades at chosen moments.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/support/KesuTest.h"
#include "tests/support/QuarterTurns.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/SearchResultCell.h"
#include "vexo/multiscreen/ShowMessageView.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/multiscreen/VXNScreenImage.h"
#include "vexo/multiscreen/VXNScreenLayout.h"
#include "vexo/multiscreen/VXNScreenText.h"
#include "vexo/multiscreen/VXSmartPlayGuidSetupView.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

using namespace vexo;
using platform::Rect;
using I = VXNScreenImage;
using L = VXNScreenLayout;

namespace {
// Stands in for the device. Tests write its fields directly between calls; the defaults describe
// an upright pad.
struct Environment : VXDeviceEnvironment {
    // 1 is a pad, 0 a phone, any other number neither, and an empty value a device that gives no
    // answer.
    std::optional<int> idiom = 1;
    // 1 and 2 are the portrait values, 3 and 4 the landscape ones; 0 and 5 serve the tests as
    // values outside that range.
    int orientation = 1;
    // Comparing an empty optional with 1 gives false, so a silent device is reported as "not a
    // pad" and not as an empty answer.
    std::optional<bool> isPadIdiom() const override { return idiom == 1; }
    std::optional<int> interfaceIdiom() const override { return idiom; }
    int statusBarOrientation() const override { return orientation; }
};

// For a rotation, a is the cosine and b the sine of the angle, so atan2 recovers it in the range
// -180 to 180. A half turn can come out with either sign, depending on the rounding of b.
double degrees(const platform::AffineTransform& t) { return std::atan2(t.b, t.a) * 180 / M_PI; }
}  // namespace

// The fixture keeps its own pointer to the environment it installs, so a test can change the
// device between two calls without installing it again.
class ResourcesTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        env = std::make_shared<Environment>();
        VXDeviceEnvironment::setCurrent(env);
    }
    std::shared_ptr<Environment> env;
};

TEST_F(ResourcesTest, EveryNamedPictureIsPackagedAndPicturesFollowKindAndOrientation) {
    // Walks the class's own list, so a name added there without its file in the package fails here
    // with the name in the message.
    for (const std::string& file : I::allFileNames()) EXPECT_TRUE(I::nscreenImageWithName(file)) << file;
    EXPECT_FALSE(I::nscreenImageWithName("missing.png"));
    EXPECT_EQ(VXResouce::bundlePath(), platform::Bundle::mainBundle()->bundlePath());
    EXPECT_EQ(I::nscreenImageBundlePath(), I::bundlePath() + "/nscreens");

    // The pad has one guide picture for both shapes; the phone has one for each.
    const auto padGuide = I::nscreenImageWithName("pad_h.png")->size();
    EXPECT_EQ(I::searchGuideImage()->size(), padGuide);
    env->orientation = 3;
    EXPECT_EQ(I::searchGuideImage()->size(), padGuide);
    env->idiom = 0;
    // Orientation is still 3 from the pad check above, so this is the phone's landscape picture.
    EXPECT_EQ(I::searchGuideImage()->size(), I::nscreenImageWithName("phone_h.png")->size());
    env->idiom = std::nullopt;  // a device that does not answer is a phone
    env->orientation = 1;
    EXPECT_EQ(I::searchGuideImage()->size(), I::nscreenImageWithName("phone_s.png")->size());

    // Orientation 0: pictures and status-bar frames that test it answer none; the others still answer.
    env->idiom = 1;
    env->orientation = 0;
    EXPECT_FALSE(I::ctrlTopBgImage());
    EXPECT_FALSE(I::volumebgImage(false));
    EXPECT_TRUE(I::hideControlviewImage());
    EXPECT_TRUE(L::lose_connect_alert().isZero());
    // On the pad this frame does not test the orientation at all, so 0 and 5 get the regular
    // rectangle; the phone's version does, and answers zero for 0 a few lines below.
    EXPECT_EQ(L::btn_hide_RectWithOrientation(0), Rect(415, 17, 35, 35));
    EXPECT_EQ(L::btn_hide_RectWithOrientation(5), Rect(415, 17, 35, 35));
    env->idiom = 0;
    EXPECT_EQ(L::guide_image_rect(), Rect(0, 0, 320, 480));
    EXPECT_TRUE(L::btn_hide_RectWithOrientation(0).isZero());
    EXPECT_TRUE(I::showControlviewImage());

    // An idiom other than pad or phone: no pictures but the four without a device test, zero frames.
    env->idiom = 2;
    env->orientation = 1;
    EXPECT_FALSE(I::ctrlTopBgImage());
    EXPECT_FALSE(I::hideControlviewImage());
    EXPECT_TRUE(I::checkImage());
    EXPECT_TRUE(I::progressMaxImage());
    EXPECT_TRUE(L::view_controlView_RectWithOrientation(1).isZero());
    EXPECT_TRUE(L::btn_hide_RectWithOrientation(1).isZero());
    EXPECT_EQ(L::frameSizeWithOrientation(1), (platform::Size{0, 0}));
}

// Each picture is the file of its row for the device kind and the button's state, and the two states of a
// button look different.
TEST_F(ResourcesTest, EachPictureIsTheFileOfItsKindAndState) {
    // Pictures compare by their encoded pixels (a short fingerprint in failure messages).
    auto print = [](const I::ImagePtr& image) {
        // A null picture prints as 0 instead of crashing. Two missing pictures would thus compare
        // equal, but for the buttons the EXPECT_NE further down then fails.
        return image ? std::hash<std::string>{}(image->pngData().toString()) : size_t{0};
    };
    // Loads the expected file through the same loader as the picture under test, so both go
    // through the same decoding and encoding before they are compared.
    auto file = [&](const char* name) { return print(I::nscreenImageWithName(name)); };
    // picture is a static method that takes the button's state: true must give the "on" column and
    // false the "off" column.
    struct Button {
        I::ImagePtr (*picture)(bool);
        const char* padOn;
        const char* padOff;
        const char* phoneOn;
        const char* phoneOff;
    };
    // The names must match the packaged files exactly, including capitals and the spaces around
    // underscores. The slider knob repeats its names because pad and phone share the files.
    const Button buttons[] = {
        {I::volumemutebgImage, "pad_voice_background_press.png", "pad_voice_background_normal.png",
         "voice_background_h.png", "voice_background_normal.png"},
        {I::volumeUpImage, "pad_voice_plus_normal.png", "pad_voice_plus_disabled.png", "voice_plus_normal.png",
         "voice_plus_disabled.png"},
        {I::volumedownImage, "pad_voice_minus_normal.png", "pad_voice_minus_disabled.png",
         "voice_minus_normal.png", "voice_minus_disabled.png"},
        {I::volumeMuteImage, "pad_Mute_normal.png", "pad_Mute_disabled.png", "Mute_normal.png",
         "Mute_disabled.png"},
        {I::volumeRecoverImage, "pad_voice_normal.png", "pad_voice_disabled.png", "voice_normal.png",
         "voice_disabled.png"},
        {I::pauseImage, "pad_Pause_h.png", "pad_Pause_normal.png", "Pause_h.png", "Pause_normal.png"},
        {I::stopImage, "pad_Stop _ h.png", "pad_Stop _ normal.png", "Stop _ h.png", "Stop _ normal.png"},
        {I::quitImage, "pad_Positioning _ h.png", "pad_Positioning _ normal.png", "Positioning _ h.png",
         "Positioning _ normal.png"},
        {I::playImage, "pad_play_h.png", "pad_play_normal.png", "Play _ h.png", "Play _ normal.png"},
        {I::sliderPullImage, "pull_normal.png", "pull_disabled.png", "pull_normal.png", "pull_disabled.png"},
    };
    // Pictures without a state. Where both columns hold the same name, the picture does not depend
    // on the device kind.
    struct Plain {
        I::ImagePtr (*picture)();
        const char* pad;
        const char* phone;
    };
    const Plain plains[] = {
        {I::ViewBgImage, "Background.png", "Background.png"},
        {I::ctrlTopBgImage, "pad_top.png", "top.png"},
        {I::ctrlMiddleBgImage, "pad_background1.png", "background1.png"},
        {I::ctrlButtomBgImage, "pad_background2.png", "background2.png"},
        {I::volumeLineImage, "pad_voice button_lines.png", "voice button_lines.png"},
        {I::pauseImageDisable, "Pause_disabled.png", "Pause_disabled.png"},
        {I::stopImageDisable, "Stop _ disabled.png", "Stop _ disabled.png"},
        {I::quitImageDisable, "Positioning _ disabled.png", "Positioning _ disabled.png"},
        {I::playImageDisable, "Play _ disabled.png", "Play _ disabled.png"},
        {I::checkImage, "check.png", "check.png"},
        {I::arrowImage, "arrow.png", "arrow.png"},
        {I::progressMinImage, "pad_progress_middle.png", "pad_progress_middle.png"},
        {I::progressMaxImage, "pad_progress_background_middle.png", "pad_progress_background_middle.png"},
        {I::hideControlviewImage, "Pad_HideControl.png", "HideControl.png"},
        {I::showControlviewImage, "Pad_ControlMini.png", "ControlMini.png"},
    };
    // Orientation stays at its default of 1 throughout, since some of these pictures answer none
    // when it is 0.
    for (int idiom : {1, 0}) {
        env->idiom = idiom;
        const bool pad = idiom == 1;
        for (const Button& b : buttons) {
            const char* on = pad ? b.padOn : b.phoneOn;
            const char* off = pad ? b.padOff : b.phoneOff;
            EXPECT_EQ(print(b.picture(true)), file(on)) << on;
            EXPECT_EQ(print(b.picture(false)), file(off)) << off;
            // If both files looked the same, the two checks above would pass even with the states
            // swapped.
            EXPECT_NE(file(on), file(off)) << on << " looks like " << off;
        }
        for (const Plain& p : plains) EXPECT_EQ(print(p.picture()), file(pad ? p.pad : p.phone)) << p.pad;
    }
}

TEST_F(ResourcesTest, FramesByKindAndOrientation) {
    // got is filled in while the table is built; idiom serves the failure message and does not set
    // the device again in the loop.
    struct Case {
        std::optional<int> idiom;
        Rect got;
        Rect expected;
    };
    // Sets the device kind before it asks for the frame. Elements of a braced list are evaluated
    // in order, so each row's call sees the kind set by that row.
    auto frame = [&](int idiom, auto method, int o) {
        env->idiom = idiom;
        return method(o);
    };
    // On the pad, turning from portrait to landscape swaps the panel's sides, 466 by 553 becoming
    // 553 by 466. The phone keeps 320 by 329 in both portrait values, but moves from (-5, 100) to
    // (5, 60). The last row shows an orientation of 0 giving an empty frame.
    const Case cases[] = {
        {1, frame(1, L::view_controlView_RectWithOrientation, 2), Rect(150, 236, 466, 553)},
        {1, frame(1, L::view_controlView_RectWithOrientation, 4), Rect(105, 280, 553, 466)},
        {0, frame(0, L::view_controlView_RectWithOrientation, 1), Rect(-5, 100, 320, 329)},
        {0, frame(0, L::view_controlView_RectWithOrientation, 2), Rect(5, 60, 320, 329)},
        {1, frame(1, L::view_controlView_HidenRectWithOrientation, 1), Rect(0, 800, 65, 65)},
        {1, frame(1, L::view_controlView_HidenRectWithOrientation, 2), Rect(703, 160, 65, 65)},
        {0, frame(0, L::view_controlView_HidenRectWithOrientation, 4), Rect(206, 430, 50, 50)},
        {1, frame(1, L::base_view_rectWithOrientation, 3), Rect(284, 122, 466, 525)},
        {0, frame(0, L::base_view_rectWithOrientation, 1), Rect(0, 0, 320, 480)},
        {1, frame(1, L::slider_progressSlider_RectWithOrientation, 3), Rect(80, 100, 306, 10)},
        {1, frame(1, L::slider_progressSlider_RectWithOrientation, 0), Rect()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.idiom.value_or(-1);

    // The panel's parts: one frame per kind for orientations 1 to 4, none for other values.
    struct Part {
        Rect (*frame)(int);
        Rect pad;
        Rect phone;
    };
    // The frames fit together, so change neighbours as a group. On the phone volume-down ends at
    // 11 + 155 = 166, where volume-up begins, and the mute button from 116 to 214 lies across that
    // seam. The middle background ends where the bottom one starts: 71 + 338 = 409 on the pad and
    // 48 + 140 = 188 on the phone.
    const Part parts[] = {
        {L::btn_stop_rectWithOrientation, Rect(32, 203, 105, 105), Rect(35, 100, 69, 69)},
        {L::btn_pause_rectWithOrientation, Rect(171, 189, 132, 132), Rect(122, 90, 86, 85)},
        {L::btn_quit_rectWithOrientation, Rect(329, 203, 105, 105), Rect(225, 100, 69, 69)},
        {L::btn_volumeUp_RectWithOrientation, Rect(233, 409, 233, 115), Rect(166, 188, 152, 70)},
        {L::btn_volumeDown_RectWithOrientation, Rect(1, 409, 233, 115), Rect(11, 188, 155, 70)},
        {L::btn_volumeMute_RectWithOrientation, Rect(157, 434, 151, 67), Rect(116, 203, 98, 44)},
        {L::btn_show_rectWithOrientation, Rect(0, 0, 65, 65), Rect(0, 0, 50, 50)},
        {L::bgimg_ctrltop_rectWithOrientation, Rect(-1, -1, 468, 75), Rect(8, 0, 313, 52)},
        {L::bgimg_ctrlMiddle_rectWithOrientation, Rect(-16, 71, 501, 338), Rect(0, 48, 329, 140)},
        {L::bgimg_ctrlbuttom_rectWithOrientation, Rect(-16, 409, 501, 140), Rect(0, 188, 329, 85)},
        {L::video_name_label_rectWithOrientation, Rect(18, 0, 380, 71), Rect(15, 0, 260, 49)},
        {L::progress_label_rectWithOrientation, Rect(15, 98, 60, 14), Rect(15, 70, 50, 14)},
        {L::video_time_label_rectWithOrientation, Rect(390, 98, 60, 14), Rect(260, 70, 50, 14)},
    };
    for (const Part& part : parts) {
        for (int idiom : {1, 0}) {
            env->idiom = idiom;
            for (int o = 1; o <= 4; ++o) EXPECT_EQ(part.frame(o), idiom == 1 ? part.pad : part.phone) << o;
            // 5 is the first value past the valid range; the kind is still set, so the zero comes
            // from the orientation alone.
            EXPECT_TRUE(part.frame(5).isZero());
        }
    }
    env->idiom = 0;
    EXPECT_EQ(L::btn_hide_RectWithOrientation(2), Rect(285, 12, 25, 25));

    // Frames that read the status bar.
    struct Shaped {
        // These methods take no argument and read the orientation from the environment, so env
        // must be set before the call.
        Rect (*frame)();
        Rect padPortrait, padLandscape, phonePortrait, phoneLandscape;
    };
    // The phone has no navigation frame, hence the empty rectangles. The pad's alerts keep one
    // frame for both shapes, while the phone's change size, from 240 to 280 wide. The pad's
    // portrait guide is centred in height: (1024 - 576) / 2 = 224.
    const Shaped shaped[] = {
        {L::guide_image_rect, Rect(0, 224, 768, 576), Rect(0, 0, 768, 1024), Rect(0, 0, 320, 480),
         Rect(0, 0, 320, 480)},
        {L::nav_base_view_rect, Rect(134, 233, 466, 525), Rect(262, 105, 466, 525), Rect(), Rect()},
        {L::lose_connect_alert, Rect(110, 420, 250, 70), Rect(110, 420, 250, 70), Rect(40, 300, 240, 50),
         Rect(100, 200, 280, 50)},
        {L::connect_fail_alert, Rect(125, 370, 250, 70), Rect(125, 370, 250, 70), Rect(40, 350, 240, 50),
         Rect(100, 200, 280, 50)},
        {L::quit_alert_rect, Rect(0, 0, 250, 70), Rect(0, 0, 250, 70), Rect(0, 0, 240, 50), Rect(0, 0, 280, 50)},
    };
    for (const Shaped& f : shaped) {
        for (int idiom : {1, 0}) {
            env->idiom = idiom;
            for (int o : {1, 2, 3, 4}) {
                env->orientation = o;
                // 1 and 2 must share one frame, and so must 3 and 4.
                const bool portrait = o <= 2;
                const Rect expected = idiom == 1 ? (portrait ? f.padPortrait : f.padLandscape)
                                                 : (portrait ? f.phonePortrait : f.phoneLandscape);
                EXPECT_EQ(f.frame(), expected) << idiom << " " << o;
            }
        }
    }
    env->idiom = 1;
    EXPECT_EQ(L::base_view_rectWithOrientation(2), Rect(150, 250, 466, 525));
    EXPECT_EQ(L::frameSizeWithOrientation(2), (platform::Size{768, 1024}));
    EXPECT_EQ(L::frameSizeWithOrientation(3), (platform::Size{1024, 768}));
    env->idiom = 0;
    EXPECT_EQ(L::base_view_rectWithOrientation(4), Rect(0, 0, 480, 320));
    EXPECT_EQ(L::frameSizeWithOrientation(1), (platform::Size{320, 480}));
    env->orientation = 3;
    env->idiom = 0;
    env->orientation = 3;
    EXPECT_EQ(L::lose_connect_alert(), Rect(100, 200, 280, 50));
    EXPECT_EQ(L::frameSizeWithOrientation(4), (platform::Size{480, 320}));
    // Both texts are C strings compared byte for byte, so this file needs the same encoding as the
    // one that defines them. The second starts with a comma because it continues a sentence.
    EXPECT_STREQ(VXNScreenText::loseConnectText(), "连接异常，控制面板暂时无法使用，请稍后重试");
    EXPECT_STREQ(VXNScreenText::connectFailAfterwardText(), "，请稍后重试...");
}

TEST_F(ResourcesTest, VolumeBackgroundLosesOneColumnOnEachSide) {
    // A package of our own with a 100-unit background whose first two columns differ.
    const std::filesystem::path folder = std::filesystem::path(home()) / "package";
    std::filesystem::create_directories(folder / "nscreen.bundle" / "nscreens");
    // Copied while the main bundle is still the real one; after the path is switched below,
    // mainBundle() would no longer lead to this source.
    std::filesystem::copy_file(platform::Bundle::mainBundle()->bundlePath() + "/Info.plist",
                               folder / "Info.plist");
    // At scale 1.0 one unit is one pixel, so the picture has exactly 100 columns to count.
    auto ctx = platform::GraphicsContext::bitmap({100, 10}, 1.0);
    // The order of the fills matters: blue covers the whole picture first, then red replaces
    // column 0 and green column 1.
    ctx->setFillColor(platform::Color(0, 0, 1, 1));
    ctx->fillRect(Rect(0, 0, 100, 10));
    ctx->setFillColor(platform::Color(1, 0, 0, 1));
    ctx->fillRect(Rect(0, 0, 1, 10));
    ctx->setFillColor(platform::Color(0, 1, 0, 1));
    ctx->fillRect(Rect(1, 0, 1, 10));
    ASSERT_TRUE(platform::FileManager::writeToFile(
        ctx->makeImage()->pngData(),
        (folder / "nscreen.bundle" / "nscreens" / "pad_background_normal.png").string(), true));
    platform::Bundle::setMainBundlePath(folder.string());
    auto image = I::volumebgImage(false);
    // Comes before the assertions because a failed ASSERT returns from the test at once and would
    // skip the call.
    platform::Bundle::setMainBundlePath("");
    ASSERT_TRUE(image);
    // 100 columns less one on each side.
    EXPECT_EQ(image->pixelWidth(), 98);
    EXPECT_EQ(image->pixelHeight(), 10);
    // The new first column must be the old column 1, which is green. Red here would mean that
    // nothing was cut on the left, blue that more than one column was; with the width of 98 this
    // also settles that the right side lost one.
    EXPECT_GT(image->pixelAt(0, 5).green(), 0.9);
}

// Unlike ResourcesTest, this fixture installs the platform's environment, so the views follow the
// turns made on the window instead of values set by a test.
class SmallViewsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
        // Pad-sized and upright. The centre (384, 512) and the widths expected below derive from
        // this size.
        window = platform::Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        platform::Application::sharedApplication()->setKeyWindow(window);
    }
    std::shared_ptr<platform::Window> window;
};

// The toast lies straight on the window: after any number of Ctrl+R turns it reads upright, turned as the
// interface is, also when a turn comes while it shows.
TEST_F(SmallViewsTest, ToastIsCentredReadsUprightAfterAnyNumberOfTurnsAndLeavesAfterFourSeconds) {
    window->setRootViewController(platform::ViewController::create());
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    // The first callback moves time on by a second; the second holds the whole check and makes a
    // fresh toast each time, so no toast is carried over from one number of turns to the next.
    kesu_test::afterEachNumberOfTurns(*window, [this] { advance(1); }, [this](int) {
        auto toast =
            VXAlertView::create(Rect(37, 900, 300, 40), "A notice long enough to wrap within the toast's width");
        // The origin passed in, (37, 900), is ignored in favour of the window's middle, 768 / 2
        // and 1024 / 2; the size is kept, as the bounds check below shows.
        EXPECT_EQ(toast->center(), (platform::Point{384, 512}));
        toast->show();
        ASSERT_FALSE(platform::ViewAnimation::recentAnimations().empty());
        EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().animationID, "fadeIn");
        EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, 1.0);
        // Once the test gives up its own pointer, the toast must be kept alive by being on screen,
        // and the weak pointer can show when it is let go.
        std::weak_ptr<VXAlertView> weak = toast;
        toast.reset();
        ASSERT_FALSE(weak.expired());
        EXPECT_EQ(weak.lock()->superview(), window);
        // Checks bounds and not frame, because the frame of a view turned by a quarter has width
        // and height exchanged.
        EXPECT_EQ(weak.lock()->bounds().size, (platform::Size{300, 40}));
        advance(0.5);
        kesu_test::expectUpright(*weak.lock(), *window);
        EXPECT_EQ(weak.lock()->textLabel()->numberOfLines(), 0);
        advance(2.4);  // 2.9 s after showing: fully shown
        ASSERT_FALSE(weak.expired());
        EXPECT_EQ(weak.lock()->superview(), window);
        EXPECT_EQ(weak.lock()->alpha(), 1);
        advance(0.2);  // 3.1 s: fading out
        ASSERT_FALSE(weak.expired());
        EXPECT_EQ(weak.lock()->superview(), window);
        // Alpha already reads as its final value while the one-second fade is still running, so
        // the superview is what shows that the toast has not left yet.
        EXPECT_EQ(weak.lock()->alpha(), 0);
        EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().animationID, "fadeIn");
        EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, 1.0);
        advance(1.0);  // 4.1 s: gone
        // Either outcome counts as gone: destroyed, or taken off the window while something still
        // holds it. The order of the test matters, since lock() gives null once the pointer has
        // expired.
        EXPECT_TRUE(weak.expired() || !weak.lock()->superview());
    });
    auto toast = VXAlertView::create(Rect(37, 900, 300, 40), "Turned while shown");
    toast->show();
    // Four turns with half a second after each take 2 seconds, so the toast is still fully shown
    // at the last check; a longer pause would run into its fade-out.
    for (int turns = 1; turns <= 4; ++turns) {
        SCOPED_TRACE(std::to_string(turns) + " turns while shown");
        kesu_test::turnLikeCtrlR(*window);
        advance(0.5);
        kesu_test::expectUpright(*toast, *window);
    }
}

TEST_F(SmallViewsTest, DeviceRowAndMessageSheetPlaceTheirParts) {
    auto cell = SearchResultCell::create(Rect(0, 0, 320, 44));
    // The label ends at 10 + 270 = 280, just where the check mark begins.
    EXPECT_EQ(cell->label()->frame(), Rect(10, 5, 270, 32));
    EXPECT_EQ(cell->checkImageView()->frame(), Rect(280, 10, 20, 20));
    EXPECT_EQ(cell->label()->superview().get(), cell.get());
    cell->setFrame(Rect(0, 0, 500, 44));
    cell->layoutIfNeeded();
    // Called directly as well, although the layout has just been done: a repeated pass must leave
    // the parts where they are.
    cell->layoutSubviews();
    // The mark keeps its distance from the right edge: 320 - 40 = 280 before, 500 - 40 = 460 now.
    // A fixed position would pass the first check and fail this one.
    EXPECT_EQ(cell->checkImageView()->frame(), Rect(460, 10, 20, 20));

    // A text of several lines fills the 668 points the sheet measures it within, and no more.
    std::string text;
    // Twelve sentences make nearly 500 characters, enough to need several lines at this width.
    for (int i = 0; i < 12; ++i) text += "No television was found on this network. ";
    auto sheet = ShowMessageView::create(Rect(0, 100, 768, 600), text);
    sheet->layoutSubviews();
    EXPECT_LE(sheet->textLabel()->frame().width(), 668);
    // The lower bound belongs to the check above it: without it, a label with no width at all
    // would pass.
    EXPECT_GT(sheet->textLabel()->frame().width(), 600);
    EXPECT_EQ(sheet->textLabel()->center(), sheet->center());
    // A new text is measured again at the next layout.
    sheet->layoutIfNeeded();
    // The layout done just before leaves nothing pending, so the next layoutIfNeeded measures
    // again only if setText asks for it.
    sheet->setText("No WiFi");
    sheet->layoutIfNeeded();
    EXPECT_LT(sheet->textLabel()->frame().width(), 200);
    EXPECT_EQ(sheet->textLabel()->center(), sheet->center());
}

// The guide picture lies straight on the window as the search screen lays it: after any number of Ctrl+R
// turns it reads upright, turned as the interface is (landscape left and right are told apart).
TEST_F(SmallViewsTest, GuidePictureTurnsWithTheStatusBar) {
    window->setRootViewController(platform::ViewController::create());
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    auto guide = VXSmartPlayGuidSetupView::createWithImage(I::searchGuideImage());
    ASSERT_TRUE(guide->image());
    // One guide stays on the window through all the turns, so it has to follow each of them; the
    // toast test above makes a new view every time instead.
    window->addSubview(guide);
    kesu_test::afterEachNumberOfTurns(*window, [this] { advance(1); }, [&](int turns) {
        kesu_test::expectUpright(*guide, *window);
        if (turns == 2) {
            // Two quarter turns make a half turn, which atan2 may report as 180 or -180, hence the
            // absolute value and the small tolerance. This also shows that the picture itself is
            // turned and not merely placed anew.
            EXPECT_NEAR(std::abs(degrees(guide->transform())), 180, 1e-6);
        }
    });
}
