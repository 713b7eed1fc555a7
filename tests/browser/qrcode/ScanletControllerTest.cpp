// The camera scanner on its own: the store-link alert and what its buttons resume, a delegate without
// the preview question, the scan line's bounce, the point mapping and marks, the torch, the full-screen
// layout it asks for, the device model and the rotated copies.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/qrcode/Barcode.h"
#include "browser/qrcode/OverlayView.h"
#include "browser/qrcode/ResultParser.h"
#include "browser/qrcode/ScanletController.h"
#include "platform/device/CaptureSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/browser/qrcode/QRTestImages.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using namespace platform;

namespace {

struct Recorder : ZXingDelegate {
    std::optional<bool> preview;  // nullopt: does not answer the preview question
    std::vector<std::string> calls;
    void zxingControllerDidScanResult(ScanletController&, const std::string& text) override {
        calls.push_back("result:" + text);
    }
    void zxingControllerDidCancel(ScanletController&) override { calls.push_back("cancel"); }
    void zxingControllerDidFail(ScanletController&) override { calls.push_back("fail"); }
    std::optional<bool> previewCapturedResult(ScanletController&, const std::string& text) override {
        if (preview) calls.push_back("preview:" + text);
        return preview;
    }
};

constexpr const char* kStoreText = "itms://store.example.com/app/1";

class ScanletControllerTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        ViewAnimation::setTimeScale(0);
    }
    // A camera of one frame: the code of `text` in the middle of a 480 x 360 picture.
    void makeCamera(const std::string& text) {
        std::string folder = home() + "/camera";
        std::filesystem::create_directories(folder);
        Barcode barcode;
        barcode.setupQRCode(text);
        auto code = qrtest::onWhite(*barcode.qRBarcode(), (360 - barcode.qRBarcode()->pixelWidth()) / 2);
        auto picture = Image::blank(480, 360, 1, Color::whiteColor());
        GraphicsContext::beginImageContext({480, 360}, true, 1.0);
        picture->drawAtPoint({0, 0});
        code->drawAtPoint({60, 0});
        FileManager::writeToFile(GraphicsContext::imageFromCurrentImageContext()->pngData(),
                                 folder + "/a.png", true);
        GraphicsContext::endImageContext();
        UserDefaults::standardUserDefaults()->setString(folder, kCameraSourceDefaultsKey);
    }
    std::shared_ptr<ScanletController> makeScanner(const std::shared_ptr<Recorder>& recorder,
                                                   bool torch = false) {
        auto scanner = ScanletController::create(recorder, "hint", false, torch, true);
        scanner->setReaders({FormatReader::QRCode});
        scanner->view()->setFrame(Rect(0, 0, 330, 366));
        return scanner;
    }
    bool runCamera(ScanletController& scanner, const std::function<bool()>& done, int frames = 30) {
        for (int i = 0; i < frames && !done(); ++i) {
            auto session = scanner.captureSession();
            std::uint64_t before = session ? session->deliveredFrames() : 0;
            advance(1.0 / 30);
            if (session && session->isRunning())
                runUntil([&] { return session->deliveredFrames() > before; }, 1.0);
            advance(0);
        }
        return done();
    }
};

TEST_F(ScanletControllerTest, StoreLinkAlertPausesDecodingUntilAButton) {
    makeCamera(kStoreText);
    auto recorder = std::make_shared<Recorder>();
    recorder->preview = false;
    auto scanner = makeScanner(recorder);
    scanner->restartCapture();
    ASSERT_TRUE(runCamera(*scanner, [&] { return scanner->baseAlert() != nullptr; }));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{std::string("preview:") + kStoreText});
    EXPECT_EQ(scanner->baseAlert()->tag(), ScanletController::kStoreAlertTag);
    EXPECT_EQ(scanner->baseAlert()->message(), kStoreText);

    const auto decoded = scanner->decodedFrames();
    runCamera(
        *scanner, [] { return false; }, 10);
    EXPECT_EQ(scanner->decodedFrames(), decoded);

    struct Case {
        long button;
        bool copies;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.button);
        Pasteboard::generalPasteboard()->setString("before");
        scanner->alertViewClickedButtonAtIndex(*scanner->baseAlert(), c.button);
        EXPECT_EQ(Pasteboard::generalPasteboard()->string().value_or(""), c.copies ? kStoreText : "before");
        EXPECT_TRUE(scanner->isDecoding());
        auto before = scanner->decodedFrames();
        ASSERT_TRUE(runCamera(*scanner, [&] { return scanner->decodedFrames() > before; }));
        runCamera(
            *scanner, [] { return false; }, 3);  // found again: the alert returns
        EXPECT_FALSE(scanner->isDecoding());
    }
    scanner->stopCapture();
}

TEST_F(ScanletControllerTest, DelegateWithoutPreviewQuestionPopsAndCancelsFirst) {
    makeCamera("plain text");
    auto recorder = std::make_shared<Recorder>();
    auto root = ViewController::create();
    auto nav = NavigationController::create(root);
    auto scanner = makeScanner(recorder);
    nav->pushViewController(scanner, false);
    scanner->restartCapture();
    ASSERT_TRUE(runCamera(*scanner, [&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"cancel", "result:plain text"}));
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(scanner->captureSession(), nullptr);
    EXPECT_EQ(scanner->capturedData(), "plain text");

    // A delegate that is gone answers no preview question either: the scanner pops and stops the same way.
    auto gone = std::make_shared<Recorder>();
    auto orphan = makeScanner(gone);
    gone.reset();
    nav->pushViewController(orphan, false);
    orphan->restartCapture();
    ASSERT_NE(orphan->captureSession(), nullptr);
    orphan->notifyDelegate("plain text");
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(orphan->captureSession(), nullptr);
    EXPECT_EQ(orphan->capturedData(), "plain text");
}

TEST_F(ScanletControllerTest, ScanLineBouncesOnePointPerTick) {
    auto overlay = OverlayView::create(Rect(0, 0, 197, 197), false, false, true);
    ASSERT_NE(overlay->scanLine(), nullptr);
    EXPECT_EQ(overlay->scanLine()->frame(), Rect(0, 0, 197, 5));
    overlay->setScan(true);
    struct Step {
        int ticks;  // since the start
        double y;
        bool down;
    };
    const Step steps[] = {{1, 1, true},      {100, 100, true}, {197, 197, true}, {198, 196, false},
                          {200, 194, false}, {393, 1, false},  {394, 0, false},  {395, 1, true}};
    int done = 0;
    for (const Step& s : steps) {
        for (; done < s.ticks; ++done) advance(OverlayView::kScanInterval);
        EXPECT_DOUBLE_EQ(overlay->curYPos(), s.y) << s.ticks;
        EXPECT_EQ(overlay->isMovingDown(), s.down) << s.ticks;
    }
    EXPECT_DOUBLE_EQ(overlay->scanLine()->center().y, 1);
    overlay->setScan(false);
    advance(0.5);
    EXPECT_DOUBLE_EQ(overlay->curYPos(), 1);

    auto still = OverlayView::create(Rect(0, 0, 197, 197), false, false, false);
    EXPECT_EQ(still->scanLine(), nullptr);
    still->setScan(true);
    EXPECT_FALSE(still->isScanning());
}

TEST_F(ScanletControllerTest, TheScanLineKeepsMovingWhileTheCameraIsPaused) {
    makeCamera("x");
    auto scanner = makeScanner(std::make_shared<Recorder>());
    scanner->restartCapture();
    auto overlay = scanner->overlayView();
    ASSERT_TRUE(overlay->isScanning());
    scanner->pauseCapture();
    EXPECT_EQ(scanner->captureSession(), nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_TRUE(overlay->isScanning());
    const double y = overlay->curYPos();
    advance(10 * OverlayView::kScanInterval);
    EXPECT_NE(overlay->curYPos(), y);
    scanner->restartCapture();
    EXPECT_TRUE(overlay->isScanning());
    scanner->stopCapture();
}

TEST_F(ScanletControllerTest, PointsMapIntoTheViewfinderAndKeepTheFourNewest) {
    auto overlay = OverlayView::create(Rect(0, 0, 197, 297), false, false, false);
    EXPECT_EQ(overlay->cropRect(), Rect(0, 50, 197, 197));
    struct Case {
        Point in, out;
    };
    const Case cases[] = {
        {{0, 0}, {197, 0}}, {{10, 50}, {147, 10}}, {{98.5, 98.5}, {98.5, 98.5}}, {{197, 197}, {0, 197}}};
    for (const auto& c : cases) {
        Point p = overlay->map(c.in);
        EXPECT_DOUBLE_EQ(p.x, c.out.x);
        EXPECT_DOUBLE_EQ(p.y, c.out.y);
    }
    for (int i = 1; i <= 6; ++i) overlay->setPoint(Point(i, i));
    ASSERT_EQ(overlay->points().size(), 4u);
    EXPECT_EQ(overlay->points().front().x, 3);
    EXPECT_EQ(overlay->points().back().x, 6);
    overlay->setPoints({Point(1, 1)});
    EXPECT_TRUE(overlay->points().empty());

    // A frame's decode that finds no code lets go of its scanner and clears the marks it reported.
    auto scanner = makeScanner(std::make_shared<Recorder>());
    auto decoder = Decoder::create({FormatReader::QRCode}, scanner);
    scanner->decoderFoundPossibleResultPoint(*decoder, Point(5, 5));
    ASSERT_EQ(scanner->overlayView()->points().size(), 1u);
    scanner->decoderFailedToDecodeImage(*decoder, nullptr, nullptr, Decoder::kFailureReasonKey);
    EXPECT_TRUE(scanner->overlayView()->points().empty());
    EXPECT_FALSE(decoder->delegate());
}

// A found code is kept as the result parser reads it, and the preview follows the status bar.
TEST_F(ScanletControllerTest, TheResultIsParsedAndThePreviewFollowsTheStatusBar) {
    auto app = Application::sharedApplication();
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    makeCamera("http://example.com/a");
    auto recorder = std::make_shared<Recorder>();
    auto scanner = makeScanner(recorder);
    scanner->restartCapture();
    ASSERT_TRUE(scanner->prevLayer());
    EXPECT_EQ(scanner->prevLayer()->orientation(), 3);
    app->setStatusBarOrientation(InterfaceOrientation::PortraitUpsideDown);
    EXPECT_EQ(scanner->prevLayer()->orientation(), 2);
    ASSERT_TRUE(runCamera(*scanner, [&] { return scanner->result().has_value(); }));
    EXPECT_EQ(scanner->result()->type, ParsedResultType::URI);
    EXPECT_EQ(scanner->result()->text, "http://example.com/a");
    scanner->stopCapture();
    app->setStatusBarOrientation(InterfaceOrientation::Portrait);

    const struct {
        const char* text;
        ParsedResultType type;
    } texts[] = {{"www.example.com", ParsedResultType::URI},
                 {"MECARD:N:Ann;;", ParsedResultType::ADDRESSBOOK},
                 {"mailto:a@b.example", ParsedResultType::EMAIL_ADDRESS},
                 {"a@b.example", ParsedResultType::EMAIL_ADDRESS},
                 {"TEL:+123", ParsedResultType::TEL},
                 {"smsto:123:hi", ParsedResultType::SMS},
                 {"geo:1,2", ParsedResultType::GEO},
                 {"WIFI:S:net;;", ParsedResultType::WIFI},
                 {"9780201633610", ParsedResultType::ISBN},
                 {"4006381333931", ParsedResultType::PRODUCT},
                 {"12345", ParsedResultType::TEXT},
                 {"see http://example.com", ParsedResultType::TEXT},
                 {"", ParsedResultType::TEXT}};
    for (const auto& t : texts) EXPECT_EQ(ResultParser::parseResult(t.text).type, t.type) << t.text;
}

// The torch button stands above the viewfinder and the cancel button below it, both outside the viewfinder's
// square (the torch's title outside its dark background too): a tap on either still reaches it, and the
// torch's title shows on the screen's light background.
TEST_F(ScanletControllerTest, TheButtonsAroundTheViewfinderTakeTapsAndShowTheirTitles) {
    makeCamera("torch");
    auto recorder = std::make_shared<Recorder>();
    auto scanner = ScanletController::create(recorder, "hint", true, true, true);
    scanner->view()->setFrame(Rect(0, 0, 330, 366));
    scanner->restartCapture();
    auto overlay = scanner->overlayView();
    for (const auto& button : {overlay->flashButton(), overlay->cancelButton()}) {
        ASSERT_NE(button, nullptr);
        const auto title = button->titleLabel();
        const Point tap = title->convertPointToView(title->bounds().center(), scanner->view().get());
        EXPECT_FALSE(overlay->bounds().containsPoint(
            title->convertPointToView(title->bounds().center(), overlay.get())))
            << title->text();
        std::shared_ptr<View> hit = scanner->view()->hitTest(tap, nullptr);
        while (hit && hit != button) hit = hit->superview();
        EXPECT_EQ(hit.get(), button.get()) << title->text();
    }
    const auto torchTitle = overlay->flashButton()->titleColorForState(ControlStateNormal);
    ASSERT_TRUE(torchTitle.has_value());
    EXPECT_LT(torchTitle->red() + torchTitle->green() + torchTitle->blue(), 2.0);
    scanner->stopCapture();
}

TEST_F(ScanletControllerTest, TorchFollowsTheCamera) {
    auto recorder = std::make_shared<Recorder>();
    {
        // No camera: no torch button, and switching does nothing.
        auto scanner = makeScanner(recorder, true);
        EXPECT_FALSE(scanner->hasTorch());
        EXPECT_FALSE(scanner->showTorch());
        EXPECT_EQ(scanner->overlayView()->flashButton(), nullptr);
        EXPECT_FALSE(scanner->swtichTorch());
    }
    makeCamera("torch");
    auto scanner = makeScanner(recorder, true);
    EXPECT_TRUE(scanner->showTorch());
    auto flash = scanner->overlayView()->flashButton();
    ASSERT_NE(flash, nullptr);
    scanner->restartCapture();
    flash->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_TRUE(scanner->torchIsOn());
    EXPECT_EQ(scanner->captureSession()->torchMode(), AVCaptureTorchModeOn);
    flash->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_FALSE(scanner->torchIsOn());
    scanner->stopCapture();
}

TEST_F(ScanletControllerTest, DeviceModelAndFixedFocus) {
    auto scanner = makeScanner(std::make_shared<Recorder>());
    EXPECT_TRUE(scanner->wantsFullScreenLayout()) << "the scanner asks for a full-screen layout when made";
    const std::pair<const char*, bool> cases[] = {
        {"iPhone1,1", true}, {"iPhone1,2", true}, {"iPhone2,1", false}, {"x86_64", false}};
    for (const auto& [model, fixed] : cases) {
        Device::currentDevice()->setMachine(model);
        EXPECT_EQ(scanner->getPlatform(), model);
        EXPECT_EQ(scanner->fixedFocus(), fixed) << model;
    }
}

TEST_F(ScanletControllerTest, RotatedCopiesKeepEveryPixel) {
    // 3 x 2 pixels, each of its own colour: red from the column, green from the row.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    for (int y = 0; y < 2; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                     y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < 3; ++x)
            row[x] = 0xFF000000u | static_cast<std::uint32_t>(x * 100) << 16 |
                     static_cast<std::uint32_t>(y * 200) << 8;
    }
    cairo_surface_mark_dirty(surface);
    auto image = Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    auto scanner = makeScanner(std::make_shared<Recorder>());
    auto same = [&](const Image& out, int x, int y, int sx, int sy) {
        EXPECT_EQ(out.pixelAt(x, y).red(), image->pixelAt(sx, sy).red()) << x << "," << y;
        EXPECT_EQ(out.pixelAt(x, y).green(), image->pixelAt(sx, sy).green()) << x << "," << y;
    };
    // A quarter turn clockwise: the top row becomes the right-hand column.
    auto quarter = scanner->CGImageRotated90(*image);
    ASSERT_EQ(quarter->pixelWidth(), 2);
    ASSERT_EQ(quarter->pixelHeight(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) same(*quarter, x, y, y, 1 - x);
    }
    auto half = scanner->CGImageRotated180(*image);
    ASSERT_EQ(half->pixelWidth(), 3);
    ASSERT_EQ(half->pixelHeight(), 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) same(*half, x, y, 2 - x, 1 - y);
    }
}

}  // namespace
