// The quick menu in the built program, headless in landscape (1024 × 768), driven by a touch script as a
// user would: the folded button at the right edge, unfolding, back, bookmark, next tab and close tab on
// real pages, full screen and back, a drag and a flick to the left edge, the choice popover and an action
// switched on. Touch and picture coordinates are the snapshot's portrait pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/Value.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KesuTest.h"
#include "tests/support/FreePort.h"

#ifdef KESU_BROWSER_PROGRAM

namespace {

namespace fs = std::filesystem;

class QuickMenuRunTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        server.route("/", [](const fakes::HTTPRequest& request) {
            std::string title = request.path.substr(1);
            return fakes::HTTPResponse::text(
                200, "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>",
                "text/html; charset=utf-8");
        });
        run = fs::temp_directory_path() / ("kesu-quickmenu-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(run, ec);
        fs::create_directories(run / "home/Library/Preferences");
        // No alert on the first start, and every service on a closed loopback port.
        platform::Value::Dictionary preferences;
        preferences["kAgreementAlertShown"] = platform::Value(true);
        for (const char* key : {"KesuUpdateServerURL", "KesuReleaseServerURL", "KesuPushServiceURL"})
            preferences[key] = platform::Value("http://127.0.0.1:9");
        preferences["KesuURLCheckServerHost"] = platform::Value("127.0.0.1");
        preferences["KesuURLCheckHTTPPort"] = platform::Value(9);
        preferences["KesuURLCheckUDPPort"] = platform::Value(9);
        preferences["KesuEngineServerAddress"] = platform::Value("127.0.0.1");
        preferences["KesuEngineMediaServerPort"] = platform::Value(kesu_test::freeTcpPort());
        ASSERT_TRUE(platform::PropertyList::writeFile(
            platform::Value(preferences),
            (run / "home/Library/Preferences/com.kesu.browser.plist").string()));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(run, ec);
        KesuTest::TearDown();
    }
    std::string shot(const std::string& name) const { return (run / name).string(); }
    // The program's run of `script`; what it printed.
    std::string play(const std::string& script) {
        std::ofstream(run / "touches.txt") << script;
        std::string command = std::string("'") + KESU_BROWSER_PROGRAM + "' --home '" +
                              (run / "home").string() +
                              "' --orientation landscape-left --run-for 1 --touches '" +
                              (run / "touches.txt").string() + "' 2>/dev/null";
        return kesu_test::commandOutput(command);
    }
    // Whether the picture shows the menu button's red around the point (beside its white dots).
    bool menuButtonAt(const std::string& picture, int x, int y) {
        auto image = platform::Image::imageWithContentsOfFile(shot(picture));
        if (!image) return false;
        const platform::Color c = image->pixelAt(x - 12, y - 12);
        return c.red() > 0.6 && c.green() < 0.4 && c.blue() < 0.35;
    }
    std::string keep(const std::string& picture) {
        // Kept beside the test program for a look after the run.
        fs::create_directories(KESU_QUICKMENU_SNAPSHOT_DIR);
        std::error_code ec;
        fs::copy_file(run / picture, fs::path(KESU_QUICKMENU_SNAPSHOT_DIR) / picture,
                      fs::copy_options::overwrite_existing, ec);
        return picture;
    }

    fakes::FakeHTTPServer server;
    fs::path run;
};

TEST_F(QuickMenuRunTest, TheMenuWorksInTheRunningBrowser) {
    const std::string page = server.url("/");
    const std::string script =
        "wait 1.5\n"
        "snapshot " +
        shot("1-folded.png") +
        "\n"
        // Two pages in the first tab, then the menu unfolds and goes back.
        "tap 690 300\ntype " +
        page +
        "One\nreturn\nwait 4\n"
        "tap 690 300\ntype " +
        page +
        "Two\nreturn\nwait 4\n"
        "tap 21 1002\nwait 1\n"
        "snapshot " +
        shot("2-unfolded.png") +
        "\n"
        "tap 322 1002\nwait 4\n"
        // Bookmark the page, open a second tab, switch to the next (the first) and close it.
        "tap 193 1002\nwait 0.5\n"
        "snapshot " +
        shot("3-bookmarked.png") +
        "\n"
        "wait 3\n"
        "tap 728 242\nwait 1\ntap 690 300\ntype " +
        page +
        "Three\nreturn\nwait 4\n"
        "tap 150 1002\nwait 1\n"
        "tap 107 1002\nwait 1\n"
        // Full screen and back.
        "tap 64 1002\nwait 1\n"
        "snapshot " +
        shot("4-fullscreen.png") +
        "\n"
        "tap 64 1002\nwait 1\n"
        "snapshot " +
        shot("4-back.png") +
        "\n"
        // Up the edge, then a flick to the left edge.
        "drag 21 1002 321 1002\nwait 1\n"
        "drag 285 1002 285 700\nwait 1\n"
        "snapshot " +
        shot("5-left.png") +
        "\n"
        // The choice popover; page up switched on joins the column.
        "down 285 22\nwait 1\nup 285 22\nwait 1\n"
        "snapshot " +
        shot("6-choice.png") +
        "\n"
        "tap 240 282\nwait 1\n"
        "snapshot " +
        shot("7-appended.png") +
        "\n"
        "tap 400 700\nwait 1\n"
        "down 240 22\nwait 1\nup 240 22\nwait 1\n"
        "snapshot " +
        shot("8-reopened.png") +
        "\n"
        // Switched off in the more grid, the menu shows only in full screen.
        "tap 400 700\nwait 1\ntap 692 997\nwait 1\ntap 610 775\nwait 1\n"
        "snapshot " +
        shot("9-off.png") +
        "\n"
        "tap 610 965\nwait 1\n"
        "snapshot " +
        shot("10-off-fullscreen.png") +
        "\n"
        // Its full-screen button brings the bars back and the switched-off menu goes.
        "tap 325 22\nwait 1\n"
        "snapshot " +
        shot("11-off-back.png") + "\n";
    const std::string out = play(script);
    for (const char* picture : {"1-folded.png", "2-unfolded.png", "3-bookmarked.png", "4-fullscreen.png",
                                "4-back.png", "5-left.png", "6-choice.png", "7-appended.png",
                                "8-reopened.png", "9-off.png", "10-off-fullscreen.png", "11-off-back.png"})
        keep(picture);

    // Folded at the right edge, 43 points above the bottom (the portrait picture's bottom-left corner).
    EXPECT_TRUE(menuButtonAt("1-folded.png", 21, 1002));
    EXPECT_FALSE(menuButtonAt("1-folded.png", 21, 960));
    // Unfolded: the home cell heads the column eight cells above the button.
    auto unfolded = platform::Image::imageWithContentsOfFile(shot("2-unfolded.png"));
    ASSERT_TRUE(unfolded);
    EXPECT_LT(unfolded->pixelAt(365 - 12, 1002 - 12).red(), 0.5);
    EXPECT_GT(unfolded->pixelAt(365 + 43 - 12, 1002 - 12).red(), 0.9);
    // The bookmark toast in the middle of the screen.
    auto toast = platform::Image::imageWithContentsOfFile(shot("3-bookmarked.png"));
    ASSERT_TRUE(toast);
    EXPECT_LT(toast->pixelAt(384, 512).red(), 0.5);
    // Full screen: no top bar where it was.
    auto full = platform::Image::imageWithContentsOfFile(shot("4-fullscreen.png"));
    ASSERT_TRUE(full);
    EXPECT_GT(full->pixelAt(730, 600).red(), 0.9);
    // Out of full screen the column stays unfolded: the home cell still heads it.
    EXPECT_TRUE(menuButtonAt("4-back.png", 21, 1002));
    auto kept = platform::Image::imageWithContentsOfFile(shot("4-back.png"));
    ASSERT_TRUE(kept);
    EXPECT_LT(kept->pixelAt(365 - 12, 1002 - 12).red(), 0.5);
    // At the left edge, the button moved up 300 points; then one more action joins the column.
    EXPECT_TRUE(menuButtonAt("5-left.png", 285, 22));
    EXPECT_TRUE(menuButtonAt("7-appended.png", 240, 22));
    // Switched off the menu is gone; in full screen it is back, unfolded; leaving full screen hides it.
    EXPECT_FALSE(menuButtonAt("9-off.png", 240, 22));
    EXPECT_TRUE(menuButtonAt("10-off-fullscreen.png", 240, 22));
    auto offFull = platform::Image::imageWithContentsOfFile(shot("10-off-fullscreen.png"));
    ASSERT_TRUE(offFull);
    EXPECT_GT(offFull->pixelAt(730, 600).red(), 0.9);
    EXPECT_FALSE(menuButtonAt("11-off-back.png", 240, 22));
    auto back = platform::Image::imageWithContentsOfFile(shot("11-off-back.png"));
    ASSERT_TRUE(back);
    EXPECT_LT(back->pixelAt(730, 600).red(), 0.5);
    // Back went back to One, which the second tab's next-tab switch showed and the close-tab closed.
    EXPECT_NE(out.find("normal tab (selected) \"Three\""), std::string::npos) << out;
    EXPECT_EQ(out.find("tab \"One\""), std::string::npos) << out;
    EXPECT_EQ(out.find("tab \"Two\""), std::string::npos) << out;
}

}  // namespace

#endif
