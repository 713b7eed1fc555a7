// The settings screens shown running on the virtual 768 × 1024 tablet and a 320 × 480 phone: the grouped
// table, the WiFi transfer screen while curl uploads a 50 MB file to its loopback server, the television
// search screen with two fake televisions before and after a tap, the pushed picker and the transfer rows
// scrolling on the phone. The PNGs go to the test's home folder, or to $KESU_GALLERY_DIR when it is set.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/CommandOutput.h"
#include "tests/vexo/multiscreen/MultiscreenFixture.h"
#include "vexo/multiscreen/NScreenSearchViewController.h"
#include "vexo/multiscreen/SearchResultCell.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/settings/VXSetupViewController.h"
#include "vexo/settings/VXWiFiTransferViewController.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

using namespace vexo;
using kesu_test::commandOutput;

// Walks through the settings screens end to end and takes a picture at each stage, with curl
// sending files over loopback sockets. Commands run on their own threads while the test's thread
// advances the virtual clock and turns the run loop, so uploads and drawing progress side by side.
// The server's address and port are set before the transfer row is tapped, and the port in use is
// read back from the running server. show() builds the window from the current screen size, so a
// test that wants a phone changes the device first.
class SettingsShowcaseTest : public MultiscreenTest {
protected:
    void SetUp() override {
        MultiscreenTest::SetUp();
        VXPlatformDeviceEnvironment::install();
        auto& settings = VXWiFiTransferViewController::settings();
        settings.interface = "127.0.0.1";
        // Port 0 lets the system pick a free one, so test runs on the same machine do not collide.
        settings.port = 0;
        const char* folder = std::getenv("KESU_GALLERY_DIR");
        // A variable that is set but empty counts as unset, and the pictures then go to the home
        // folder.
        outputFolder = folder && *folder ? folder : home();
        platform::UserDefaults::standardUserDefaults()->setBool(true, "haveSearchSmartPlayer");
    }
    void TearDown() override {
        // The television connection is stopped before the screens are released, and the base class
        // is torn down only after the window is gone.
        NScreenConnectModel::shareNScreenConnectModel()->stopConnectDevice();
        if (window) window->setRootViewController(nullptr);
        screen.reset();
        navigation.reset();
        window.reset();
        MultiscreenTest::TearDown();
    }
    void show() {
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        screen = VXSetupViewController::create();
        navigation = platform::NavigationController::create(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        platform::Application::sharedApplication()->setKeyWindow(window);
        window->layoutIfNeeded();
        advance(1);
    }
    // Lays out first so that pending changes are in the picture. Scale 1.0 makes one pixel per
    // point, hence 768 × 1024 for the tablet. Failures use EXPECT because ASSERT cannot be used in
    // a function that returns a value; the caller gets null when no image was made.
    std::shared_ptr<platform::Image> snapshot(const std::string& name) {
        window->layoutIfNeeded();
        auto image = platform::Application::sharedApplication()->screenSnapshot(1.0);
        EXPECT_TRUE(image);
        if (!image) return nullptr;
        const std::string path = (std::filesystem::path(outputFolder) / name).string();
        EXPECT_TRUE(platform::FileManager::writeToFile(image->pngData(), path, true)) << path;
        return image;
    }
    // An item without a row records a failure but does not stop the test.
    void tap(const std::string& item) {
        auto& data = screen->dataSrc();
        for (std::size_t s = 0; s < data.sectionCount(); ++s)
            for (std::size_t r = 0; r < data.numberOfRowsInSection(s); ++r)
                if (data.itemStringAtIndexPath(s, r) == item) {
                    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {long(s), long(r)});
                    return;
                }
        ADD_FAILURE() << item;
    }

    std::string outputFolder;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<VXSetupViewController> screen;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(SettingsShowcaseTest, TabletSettingsTransferAndTelevisionSearch) {
    show();
    auto table = snapshot("settings-tablet-table.png");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), (platform::Size{768, 1024}));
    EXPECT_EQ(screen->tableView()->style(), platform::TableViewStyle::Grouped);

    // WiFi transfer while curl uploads 50 MB.
    int changes = 0;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        kFileChangedThroughWifiNotification, nullptr, [&](const platform::Notification&) { ++changes; });
    tap("WiFiTransfer");
    advance(1);
    auto transfer = screen->wifiTranController();
    ASSERT_TRUE(transfer && transfer->httpServer());
    const std::string source = home() + "/film.mkv";
    {
        std::ofstream out(source, std::ios::binary);
        // One block is 1 << 20 = 1,048,576 bytes. Fifty of them make 52,428,800, the 50u << 20
        // that the received file is compared with.
        std::string block(1 << 20, 'f');
        for (int i = 0; i < 50; ++i) out << block;
    }
    // The body is thrown away and only the status code is printed, so the output is exactly "303"
    // with no newline. At 40M per second the 50 MB take more than a second, which leaves time to
    // catch the bar midway.
    const std::string command = "curl -s -o /dev/null -w '%{http_code}' --max-time 120 --limit-rate 40M -F 'newfile=@" +
                                source + "' http://127.0.0.1:" +
                                std::to_string(transfer->httpServer()->listeningPort()) + "/upload";
    // The command blocks until curl exits, so it needs a thread of its own. It is captured by
    // value and does not depend on the local string.
    auto upload = std::async(std::launch::async, [command] { return commandOutput(command); });
    bool midway = false;
    // Each pass moves the virtual clock by a thirtieth of a second and gives the run loop 5 ms of
    // real time. The pass limit of 20000 amounts to about 100 seconds of run-loop time.
    for (int i = 0; i < 20000 && upload.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i) {
        advance(1.0 / 30);
        platform::RunLoop::current().runFor(0.005);
        auto bars = transfer->progressBars();
        // Takes one picture, at the first pass that finds the bar between 0.2 and 0.9. An upload
        // too quick for that only leaves the picture out.
        if (!midway && !bars.empty() && bars[0]->progress() > 0.2 && bars[0]->progress() < 0.9) {
            snapshot("settings-tablet-wifi-uploading.png");
            midway = true;
        }
    }
    ASSERT_EQ(upload.get(), "303");
    // curl can finish before the notice is delivered, so the count is waited for; it is checked
    // again after the last picture to show that no second notice followed.
    ASSERT_TRUE(runUntil([&] { return changes == 1; }));
    advance(1.0 / 30);
    auto bars = transfer->progressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->progress(), 1.0);
    // The percentage label is a subview of the bar, found by a tag twice the bar's own.
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Label>(bars[0]->viewWithTag(bars[0]->tag() * 2))->text(), "100%");
    EXPECT_EQ(std::filesystem::file_size(platform::FileManager::documentsDirectory() + "/film.mkv"), 50u << 20);
    snapshot("settings-tablet-wifi-done.png");
    EXPECT_EQ(changes, 1);
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
    screen->backFromWifiTransfer();
    advance(1);
    EXPECT_FALSE(screen->presentedViewController());

    // The television search screen with two fake televisions, then the tapped one connected.
    auto alpha = television("127.0.0.2", "Living Room");
    auto beta = television("127.0.0.3", "Bedroom");
    start = platform::Clock::now();
    tap("SmartPlayer");
    advance(0.5);
    auto search = std::dynamic_pointer_cast<NScreenSearchViewController>(navigation->topViewController());
    ASSERT_TRUE(search);
    ASSERT_TRUE(runUntil([] { return NScreenConnectModel::foundDevices().size() == 2; }));
    stepUntil(4.5);
    ASSERT_EQ(search->peerArray().size(), 2u);
    snapshot("settings-tablet-search.png");
    // Row 1 is Living Room, as the name check below confirms. The same index path is used again
    // later to look for its check mark.
    search->tableViewDidSelectRowAtIndexPath(*search->tableView(), {0, 1});
    snapshot("settings-tablet-search-connecting.png");
    stepUntil(6.5, alpha.get());
    auto kept = NScreenConnectModel::shareNScreenConnectModel()->ConnectDevice();
    ASSERT_TRUE(kept && kept->connected());
    EXPECT_EQ(kept->name(), "Living Room");
    auto row = std::static_pointer_cast<SearchResultCell>(
        search->tableViewCellForRowAtIndexPath(*search->tableView(), {0, 1}));
    EXPECT_TRUE(row->checkImageView()->image());
    EXPECT_FALSE(search->HUD());
    snapshot("settings-tablet-search-connected.png");
    // Python's plist reader opens the saved file independently of the program. The backslash keeps
    // the shell from expanding $root inside the double quotes, and print adds the newline found in
    // the expected text.
    const std::string stored = commandOutput(
        "python3 -c \"import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb'))['\\$root'])\" '" +
        NScreenSearchViewController::lastConnectDevicePath() + "'");
    EXPECT_EQ(stored, "Living Room\n");
}

TEST_F(SettingsShowcaseTest, PhonePickerAndScrollingTransferRows) {
    platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
    // Has to precede show(), which takes the window's size from the screen.
    platform::Screen::mainScreen()->setSize({320, 480});
    show();
    tap("FastforwardTime");
    advance(1);
    EXPECT_EQ(navigation->topViewController(), screen->fastforwardSetController());
    snapshot("settings-phone-picker.png");
    navigation->popViewControllerAnimated(false);
    advance(1);

    tap("WiFiTransfer");
    advance(1);
    auto transfer = screen->wifiTranController();
    ASSERT_TRUE(transfer);
    // Eight slow uploads, each under its own name: their rows pass the screen's height.
    const std::string payload = home() + "/slow.bin";
    {
        std::ofstream out(payload, std::ios::binary);
        // At 100k per second these 200,000 bytes take about two seconds, long enough for all eight
        // uploads to be under way together.
        out << std::string(200000, 's');
    }
    std::vector<std::future<std::string>> uploads;
    for (int i = 0; i < 8; ++i) {
        // The filename part overrides the name sent, so one payload file arrives as clip0.mp4 to
        // clip7.mp4.
        const std::string command = "curl -s -o /dev/null -w '%{http_code}' --max-time 30 --limit-rate 100k -F 'newfile=@" +
                                    payload + ";filename=clip" + std::to_string(i) + ".mp4' http://127.0.0.1:" +
                                    std::to_string(transfer->httpServer()->listeningPort()) + "/upload";
        uploads.push_back(std::async(std::launch::async, [command] { return commandOutput(command); }));
    }
    // The condition itself advances the clock, so the rows keep being updated while the test waits
    // for all eight.
    ASSERT_TRUE(runUntil([&] {
        advance(1.0 / 30);
        return transfer->progressBars().size() == 8;
    }, 20));
    auto content = transfer->contentView();
    EXPECT_GT(content->contentSize().height, content->frame().height());
    // Scrolls to the very end: a content height of 600 in a frame of 400 would give an offset of
    // 200. The check above ensures that the offset is positive.
    content->setContentOffset({0, content->contentSize().height - content->frame().height()});
    snapshot("settings-phone-wifi-rows.png");
    // Destroying a future from std::async blocks until its thread ends. Waiting here first keeps
    // the run loop turning while the uploads finish.
    for (auto& u : uploads) runUntil([&] { return u.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30);
}
