#include <cmath>
#include <filesystem>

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
struct Environment : VXDeviceEnvironment {
    std::optional<int> idiom = 1;
    int orientation = 1;
    std::optional<bool> isPadIdiom() const override { return idiom == 1; }
    std::optional<int> interfaceIdiom() const override { return idiom; }
    int statusBarOrientation() const override { return orientation; }
};

double degrees(const platform::AffineTransform& t) { return std::atan2(t.b, t.a) * 180 / M_PI; }
}  // namespace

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

TEST_F(ResourcesTest, FramesByKindAndOrientation) {
    struct Case {
        std::optional<int> idiom;
        Rect got;
        Rect expected;
    };
    auto frame = [&](int idiom, auto method, int o) {
        env->idiom = idiom;
        return method(o);
    };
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
    env->idiom = 0;
    env->orientation = 3;
    EXPECT_EQ(L::lose_connect_alert(), Rect(100, 200, 280, 50));
    EXPECT_EQ(L::frameSizeWithOrientation(4), (platform::Size{480, 320}));
    EXPECT_STREQ(VXNScreenText::loseConnectText(), "连接异常，控制面板暂时无法使用，请稍后重试");
    EXPECT_STREQ(VXNScreenText::connectFailAfterwardText(), "，请稍后重试...");
}

TEST_F(ResourcesTest, VolumeBackgroundLosesOneColumnOnEachSide) {
    // A package of our own with a 100-unit background whose first two columns differ.
    const std::filesystem::path folder = std::filesystem::path(home()) / "package";
    std::filesystem::create_directories(folder / "nscreen.bundle" / "nscreens");
    std::filesystem::copy_file(platform::Bundle::mainBundle()->bundlePath() + "/Info.plist",
                               folder / "Info.plist");
    auto ctx = platform::GraphicsContext::bitmap({100, 10}, 1.0);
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
    platform::Bundle::setMainBundlePath("");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 98);
    EXPECT_EQ(image->pixelHeight(), 10);
    EXPECT_GT(image->pixelAt(0, 5).green(), 0.9);
}

class SmallViewsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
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
    kesu_test::afterEachNumberOfTurns(*window, [this] { advance(1); }, [this](int) {
        auto toast =
            VXAlertView::create(Rect(37, 900, 300, 40), "A notice long enough to wrap within the toast's width");
        EXPECT_EQ(toast->center(), (platform::Point{384, 512}));
        toast->show();
        ASSERT_FALSE(platform::ViewAnimation::recentAnimations().empty());
        EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().animationID, "fadeIn");
        EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, 1.0);
        std::weak_ptr<VXAlertView> weak = toast;
        toast.reset();
        ASSERT_FALSE(weak.expired());
        EXPECT_EQ(weak.lock()->superview(), window);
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
        EXPECT_EQ(weak.lock()->alpha(), 0);
        EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().animationID, "fadeIn");
        EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, 1.0);
        advance(1.0);  // 4.1 s: gone
        EXPECT_TRUE(weak.expired() || !weak.lock()->superview());
    });
    auto toast = VXAlertView::create(Rect(37, 900, 300, 40), "Turned while shown");
    toast->show();
    for (int turns = 1; turns <= 4; ++turns) {
        SCOPED_TRACE(std::to_string(turns) + " turns while shown");
        kesu_test::turnLikeCtrlR(*window);
        advance(0.5);
        kesu_test::expectUpright(*toast, *window);
    }
}

TEST_F(SmallViewsTest, DeviceRowAndMessageSheetPlaceTheirParts) {
    auto cell = SearchResultCell::create(Rect(0, 0, 320, 44));
    EXPECT_EQ(cell->label()->frame(), Rect(10, 5, 270, 32));
    EXPECT_EQ(cell->checkImageView()->frame(), Rect(280, 10, 20, 20));
    EXPECT_EQ(cell->label()->superview().get(), cell.get());
    cell->setFrame(Rect(0, 0, 500, 44));
    cell->layoutIfNeeded();
    cell->layoutSubviews();
    EXPECT_EQ(cell->checkImageView()->frame(), Rect(460, 10, 20, 20));

    // A text of several lines fills the 668 points the sheet measures it within, and no more.
    std::string text;
    for (int i = 0; i < 12; ++i) text += "No television was found on this network. ";
    auto sheet = ShowMessageView::create(Rect(0, 100, 768, 600), text);
    sheet->layoutSubviews();
    EXPECT_LE(sheet->textLabel()->frame().width(), 668);
    EXPECT_GT(sheet->textLabel()->frame().width(), 600);
    EXPECT_EQ(sheet->textLabel()->center(), sheet->center());
    // A new text is measured again at the next layout.
    sheet->layoutIfNeeded();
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
    window->addSubview(guide);
    kesu_test::afterEachNumberOfTurns(*window, [this] { advance(1); }, [&](int turns) {
        kesu_test::expectUpright(*guide, *window);
        if (turns == 2) {
            EXPECT_NEAR(std::abs(degrees(guide->transform())), 180, 1e-6);
        }
    });
}
