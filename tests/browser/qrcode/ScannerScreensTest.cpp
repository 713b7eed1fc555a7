// The scanner screen in a 330 x 410 popover on the virtual window: a camera folder made at test time with
// qrencode and ffmpeg, the owner (played by a delegate that takes what the address bar takes), the result,
// failure and guide screens read back by zbarimg, the album path and the usage counts.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/qrcode/LMZXingScanFailedViewController.h"
#include "browser/qrcode/LMZXingScanResultViewController.h"
#include "browser/qrcode/LMZXingViewController.h"
#include "browser/qrcode/QRGuideViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "kit/ProgressOverlay.h"
#include "platform/device/CaptureSession.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/browser/qrcode/QRTestImages.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace browser;
using namespace platform;

namespace {

// The address bar's part: it takes links of the video component and whatever the browser takes for a URL.
struct ScannerOwner : LMZXingViewControllerDelegate {
    std::vector<std::string> opened, searched;
    int cancels = 0;
    void zxingControllerDidScanValidResult(LMZXingViewController&, const std::string& text) override {
        opened.push_back(text);
    }
    void zxingControllerDidCancel(LMZXingViewController&) override { ++cancels; }
    bool validCapturedResult(LMZXingViewController&, const std::string& text) override {
        return text.rfind("vexo://", 0) == 0 || CommonUtility::isUrl(text);
    }
    void zxingControllerSearchText(LMZXingViewController&, const std::string& text) override {
        searched.push_back(text);
    }
};

constexpr const char* kUrl = "http://www.example.com/news/today?id=42";
constexpr const char* kSentence = "HELLO SCANNER TEST";
constexpr const char* kAddress = "http://m.example.org/page/7";

class ScannerScreensTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ViewAnimation::setTimeScale(0);
        WallClock::setTimeZone("Asia/Shanghai");
        WallClock::setVirtualDate(Date(1796781600.0));  // 2026-12-09
        UserDefaults::standardUserDefaults()->setBool(true, kUserAgreeUserExperienceProgramKey);
        root = ViewController::create();
        window->setRootViewController(root);
        advance(0.5);
    }
    void TearDown() override {
        if (popover) popover->dismissPopoverAnimated(false);
        advance(0.5);
        popover.reset();
        nav.reset();
        scanner.reset();
        root.reset();
        UiTest::TearDown();
    }

    // Two frames without a code, then frames of a code of `text` off-centre and turned 4 degrees.
    void makeCamera(const std::string& text) {
        std::string folder = home() + "/camera";
        std::filesystem::create_directories(folder);
        auto blank = Image::blank(480, 360, 1, Color::whiteColor())->pngData();
        FileManager::writeToFile(blank, folder + "/00.png", true);
        FileManager::writeToFile(blank, folder + "/01.png", true);
        std::string code = home() + "/code.png";
        ASSERT_EQ(std::system(("qrencode -s 4 -m 2 -o '" + code + "' '" + text + "'").c_str()), 0);
        std::string frame = folder + "/02.png";
        std::string filter =
            "format=rgba,rotate=4*PI/180:ow=rotw(4*PI/180):oh=roth(4*PI/180):fillcolor=white,"
            "pad=480:360:(ow-iw)/2+25:(oh-ih)/2+15:color=white,format=rgb24";
        ASSERT_EQ(std::system(("ffmpeg -y -loglevel error -i '" + code + "' -vf '" + filter +
                               "' -frames:v 1 '" + frame + "'")
                                  .c_str()),
                  0);
        for (const char* copy : {"/03.png", "/04.png"}) std::filesystem::copy_file(frame, folder + copy);
        UserDefaults::standardUserDefaults()->setString(folder, kCameraSourceDefaultsKey);
    }

    void openScanner(const std::string& address) {
        scanner = LMZXingViewController::create("", false, true, true);
        scanner->setWebAddress(address);
        scanner->setLmZxingDelegate(owner);
        nav = NavigationController::create(scanner);
        popover = PopoverController::create(nav);
        popover->setPopoverContentSize({330, 410});
        popover->presentPopoverFromRect({100, 20, 40, 40}, root->view(), PopoverArrowDirectionAny, false);
        advance(0.5);
    }

    // Lets the camera run frame by frame until `done` holds (or 90 frames passed).
    bool runCamera(const std::function<bool()>& done, int frames = 90) {
        for (int i = 0; i < frames && !done(); ++i) {
            auto session = scanner->captureSession();
            std::uint64_t before = session ? session->deliveredFrames() : 0;
            advance(1.0 / 30);
            if (session && session->isRunning())
                runUntil([&] { return session->deliveredFrames() > before; }, 1.0);
            advance(0);
        }
        return done();
    }

    // The window as PNG, kept in the build folder for a look after the run.
    std::string snapshot(const std::string& name) {
        std::filesystem::create_directories(KESU_QR_SNAPSHOT_DIR);
        std::string path = std::string(KESU_QR_SNAPSHOT_DIR) + "/" + name + ".png";
        EXPECT_TRUE(window->writeSnapshotPNG(path));
        return path;
    }
    std::string windowCode(const std::string& name) { return qrtest::zbarimg(snapshot(name)); }

    std::shared_ptr<ViewController> top() const { return nav->topViewController(); }

    // The screen's text view holding `text` is tall enough for all of it (the text view does not scroll).
    static bool showsWholeText(View& screen, const std::string& text) {
        for (auto& sub : screen.subviews()) {
            auto textView = std::dynamic_pointer_cast<TextView>(sub);
            if (textView && textView->text() == text)
                return textView->frame().height() >= textView->contentSize().height;
        }
        return false;
    }

    static int count(int control) {
        const auto& dict = ModuleOperationStatistics::getInstance()->rootStatisticsDict();
        return static_cast<int>(
            dict["1209"]["152"][control < 10 ? "0" + std::to_string(control) : std::to_string(control)]["00"]
                .integerValue());
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<LMZXingViewController> scanner;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<PopoverController> popover;
    std::shared_ptr<ScannerOwner> owner = std::make_shared<ScannerOwner>();
};

TEST_F(ScannerScreensTest, CameraHandsAnAcceptedAddressToTheOwnerOnce) {
    makeCamera(kUrl);
    openScanner(kAddress);
    ASSERT_NE(scanner->captureSession(), nullptr);
    EXPECT_TRUE(scanner->captureSession()->isRunning());
    EXPECT_TRUE(scanner->isDecoding());
    EXPECT_EQ(scanner->captureSession()->sessionPreset(), AVCaptureSessionPresetMedium);

    ASSERT_TRUE(runCamera([&] { return !owner->opened.empty(); }));
    EXPECT_EQ(owner->opened, std::vector<std::string>{kUrl});
    EXPECT_EQ(top(), scanner);
    EXPECT_GE(scanner->decodedFrames(), 3u);  // the blank frames were decoded too

    // After the find no frame is decoded, until the screen shows again.
    const auto decoded = scanner->decodedFrames();
    runCamera([] { return false; }, 20);
    EXPECT_EQ(scanner->decodedFrames(), decoded);
    EXPECT_EQ(owner->opened.size(), 1u);

    // The viewfinder: green corner marks over the camera picture.
    auto shot = scanner->view()->snapshotImage();
    auto corner = shot->pixelAt(51, 75);
    EXPECT_NEAR(corner.red(), 0x9D / 255.0, 0.02);
    EXPECT_NEAR(corner.green(), 0xF5 / 255.0, 0.02);
    EXPECT_NEAR(corner.blue(), 0x56 / 255.0, 0.02);
    snapshot("viewfinder");
}

TEST_F(ScannerScreensTest, RefusedTextGoesToTheResultScreenWithItsOwnCode) {
    makeCamera(kSentence);
    openScanner(kAddress);
    ASSERT_TRUE(runCamera(
        [&] { return std::dynamic_pointer_cast<LMZXingScanResultViewController>(top()) != nullptr; }));
    EXPECT_TRUE(owner->opened.empty());
    auto result = std::dynamic_pointer_cast<LMZXingScanResultViewController>(top());
    EXPECT_EQ(result->qrText(), kSentence);
    advance(0.5);
    EXPECT_EQ(scanner->captureSession(), nullptr);  // paused under the result screen
    EXPECT_EQ(windowCode("result"), kSentence);
    EXPECT_TRUE(showsWholeText(*result->view(), kSentence));

    result->searchButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(owner->searched, std::vector<std::string>{kSentence});

    // Back: the camera runs and decodes again.
    result->navigateBack();
    advance(0.5);
    EXPECT_EQ(top(), scanner);
    ASSERT_NE(scanner->captureSession(), nullptr);
    EXPECT_TRUE(scanner->isDecoding());
}

TEST_F(ScannerScreensTest, GuideScreenShowsTheAddressAndSavesIt) {
    makeCamera(kSentence);
    openScanner(kAddress);
    EXPECT_TRUE(scanner->generateButton()->isEnabled());
    scanner->generateButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    advance(0.5);
    auto guide = std::dynamic_pointer_cast<QRGuideViewController>(top());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->qrText(), kAddress);
    EXPECT_EQ(guide->qrImageView()->frame().size, Size(185, 185));
    EXPECT_EQ(windowCode("guide"), kAddress);
    EXPECT_TRUE(showsWholeText(*guide->view(), kAddress));

    struct Case {
        ALAuthorizationStatus access;
        const char* message;
    };
    for (const Case& c : {Case{ALAuthorizationStatusAuthorized, QRGuideViewController::kSaved},
                          Case{ALAuthorizationStatusDenied, QRGuideViewController::kSaveFailed}}) {
        SCOPED_TRACE(c.message);
        PhotoAlbum::setAuthorizationStatus(c.access);
        guide->saveBarCode();
        advance(0.1);
        std::shared_ptr<kit::ProgressOverlay> overlay;
        for (auto& sub : guide->qrImageView()->subviews()) {
            if (auto o = std::dynamic_pointer_cast<kit::ProgressOverlay>(sub)) overlay = o;
        }
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->detailsLabelText(), c.message);
        advance(2.0);
        EXPECT_EQ(overlay->superview(), nullptr);  // gone after two seconds
    }
    auto saved = FileManager::defaultManager()->contentsOfDirectoryAtPath(PhotoAlbum::folder());
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), 1u);
    // The saved photo is the code as shown, black on white: it reads as the address.
    EXPECT_EQ(qrtest::zbarimg(PhotoAlbum::folder() + "/" + saved->front()), kAddress);
    EXPECT_EQ(count(2), 1);
    EXPECT_EQ(count(3), 2);
}

// In the 330-point popover, in either orientation of the screen, the titles show whole (their font shrinks
// until the text fits the title's width) and every button lies inside the popover.
TEST_F(ScannerScreensTest, TitlesShowWholeAndButtonsStayInsideThePopover) {
    makeCamera(kSentence);
    for (auto orientation : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeLeft}) {
        SCOPED_TRACE(static_cast<int>(orientation));
        Application::sharedApplication()->setStatusBarOrientation(orientation, false);
        openScanner(kAddress);
        const Rect area = nav->view()->convertRectToView(nav->view()->bounds(), nullptr);
        auto inside = [&](const std::shared_ptr<View>& view) {
            Rect r = view->convertRectToView(view->bounds(), nullptr);
            return r.size.width > 0 && r.x() >= area.x() - 0.5 && r.y() >= area.y() - 0.5 &&
                   r.maxX() <= area.maxX() + 0.5 && r.maxY() <= area.maxY() + 0.5;
        };
        auto titleWhole = [&](const std::shared_ptr<ViewController>& screen) {
            auto title = std::dynamic_pointer_cast<Label>(screen->navigationItem()->titleView());
            return title && inside(title) &&
                   sizeWithFont(title->text(), title->fontForDrawing()).width <=
                       title->bounds().width() + 0.5;
        };
        EXPECT_TRUE(titleWhole(scanner)) << LMZXingViewController::kTitle;
        EXPECT_TRUE(inside(scanner->albumButton()));
        EXPECT_TRUE(inside(scanner->generateButton())) << scanner->generateButton()->frame().maxX();

        scanner->generateButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
        advance(0.5);
        auto guide = top();
        ASSERT_TRUE(std::dynamic_pointer_cast<QRGuideViewController>(guide));
        EXPECT_TRUE(titleWhole(guide)) << QRGuideViewController::kTitle;
        for (const auto& item :
             {guide->navigationItem()->leftBarButtonItem(), guide->navigationItem()->rightBarButtonItem()})
            EXPECT_TRUE(item && item->customView() && inside(item->customView()));
        popover->dismissPopoverAnimated(false);
        advance(0.5);
    }
    Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::Portrait, false);
}

TEST_F(ScannerScreensTest, EmptyAddressKeepsTheGenerateButtonDisabled) {
    makeCamera(kSentence);
    openScanner("");
    EXPECT_FALSE(scanner->generateButton()->isEnabled());
    scanner->viewWillAppear(false);
    EXPECT_FALSE(scanner->generateButton()->isEnabled());
}

TEST_F(ScannerScreensTest, AlbumPicturesTakeTheSameRoutes) {
    makeCamera(kSentence);
    std::string album = home() + "/album";
    std::filesystem::create_directories(album);
    ImagePickerController::setFolderForSourceType(ImagePickerControllerSourceType::PhotoLibrary, album);
    FileManager::writeToFile(Image::blank(300, 300, 1, Color::whiteColor())->pngData(), album + "/blank.png",
                             true);
    ASSERT_EQ(std::system(("qrencode -s 6 -o '" + album + "/url.png' '" + kUrl + "'").c_str()), 0);
    openScanner(kAddress);

    auto pick = [&](const std::string& name) {
        scanner->albumButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
        advance(0.5);
        ASSERT_NE(scanner->popover(), nullptr);
        EXPECT_EQ(scanner->captureSession(), nullptr);  // paused while the picker shows
        auto picker =
            std::dynamic_pointer_cast<ImagePickerController>(scanner->popover()->contentViewController());
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->pickImageAtPath(album + "/" + name));
        advance(0.5);
    };

    // No code: the failure screen; retry returns to a running camera.
    pick("blank.png");
    auto failed = std::dynamic_pointer_cast<LMZXingScanFailedViewController>(top());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(scanner->captureSession(), nullptr);
    // The failure screen has no page of its own: its light grey picture, text and button lie on the
    // popover's dark ground.
    {
        auto shot = window->snapshotImage();
        Point empty = failed->view()->convertPointToView({20, 30}, nullptr);
        EXPECT_LT(shot->pixelAt(static_cast<int>(empty.x), static_cast<int>(empty.y)).red(), 0.3);
    }
    failed->retryButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    advance(0.5);
    EXPECT_EQ(top(), scanner);
    ASSERT_NE(scanner->captureSession(), nullptr);
    EXPECT_TRUE(scanner->captureSession()->isRunning());

    // An accepted address goes straight to the owner.
    pick("url.png");
    EXPECT_EQ(owner->opened, std::vector<std::string>{kUrl});
    EXPECT_EQ(top(), scanner);
    // A picked picture does not restart the camera: that waits until the scanner screen shows again.
    EXPECT_EQ(scanner->captureSession(), nullptr);

    // Closing the picker by a touch outside restarts the camera.
    scanner->albumButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    advance(0.5);
    EXPECT_EQ(scanner->captureSession(), nullptr);
    scanner->popover()->tappedOutside();
    advance(0.5);
    EXPECT_EQ(scanner->popover(), nullptr);
    ASSERT_NE(scanner->captureSession(), nullptr);
    EXPECT_TRUE(scanner->captureSession()->isRunning());

    // So does the picker's Cancel button.
    scanner->albumButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    advance(0.5);
    EXPECT_EQ(scanner->captureSession(), nullptr);
    auto picker =
        std::dynamic_pointer_cast<ImagePickerController>(scanner->popover()->contentViewController());
    ASSERT_NE(picker, nullptr);
    picker->cancel();
    advance(0.5);
    EXPECT_EQ(top(), scanner);
    ASSERT_NE(scanner->captureSession(), nullptr);
    EXPECT_TRUE(scanner->captureSession()->isRunning());
    EXPECT_EQ(count(1), 4);

    // The scanner going away takes the picker's popover with it.
    scanner->albumButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    advance(0.5);
    auto pickerPopover = scanner->popover();
    ASSERT_NE(pickerPopover, nullptr);
    popover->dismissPopoverAnimated(false);
    advance(0.5);
    EXPECT_EQ(scanner->popover(), nullptr);
    EXPECT_FALSE(pickerPopover->isPopoverVisible());
}

}  // namespace
