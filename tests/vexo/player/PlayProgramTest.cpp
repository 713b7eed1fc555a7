// The program opens a clip in the FFmpeg player screen with --play and a touch script takes its pictures:
// loading, the picture under the controls, the controls gone two ticks later, and the paused state after
// a tap on the screen and one on the play button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "tests/support/FreePort.h"
#include "tests/support/TimeScale.h"
#include "tests/vexo/player/MediaFixtures.h"

namespace {

using player_test::FixtureFolder;

bool Dark(const platform::Color& c) { return c.red() < 0.1 && c.green() < 0.1 && c.blue() < 0.1; }

// Bright pixels in the rectangle (the control bar's white titles).
int BrightPixels(const platform::Image& image, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const platform::Color c = image.pixelAt(x, y);
            if (c.red() > 0.8 && c.green() > 0.8 && c.blue() > 0.8) ++count;
        }
    return count;
}

TEST(PlayProgramTest, TheScreenLoadsPlaysHidesItsControlsAndPauses) {
    FixtureFolder folder;
    const std::string clip = player_test::Clip(folder, "clip.mkv", "640x360", 20);
    ASSERT_FALSE(clip.empty());
    // A home whose agreement was answered and whose services point at a closed loopback port.
    const std::filesystem::path home = folder.Path("home");
    std::filesystem::create_directories(home / "Library/Preferences");
    platform::Value::Dictionary preferences{{"kAgreementAlertShown", platform::Value(true)}};
    for (const char* key : {"KesuUpdateServerURL", "KesuReleaseServerURL", "KesuPushServiceURL"})
        preferences[key] = platform::Value("http://127.0.0.1:9");
    preferences["KesuURLCheckServerHost"] = platform::Value("127.0.0.1");
    preferences["KesuURLCheckHTTPPort"] = platform::Value(9);
    preferences["KesuURLCheckUDPPort"] = platform::Value(9);
    // The video component's engine: server names on loopback, its local media server on a port free now.
    preferences["KesuEngineServerAddress"] = platform::Value("127.0.0.1");
    preferences["KesuEngineMediaServerPort"] = platform::Value(kesu_test::freeTcpPort());
    ASSERT_TRUE(platform::PropertyList::writeFile(
        platform::Value(preferences), (home / "Library/Preferences/com.kesu.browser.plist").string()));
    // The pause is asked of the player on its own queue: a slower build's picture stops later.
    // The snapshots are taken in the device's portrait pixels: the landscape screen's top bar runs down
    // the right edge, the transport bar's play button sits near (132, 512) once it has slid in.
    const std::string script = folder.Path("script.txt");
    std::ofstream(script) << "snapshot " << folder.Path("1.png") << "\nawait 200 300 30\nwait 0.2\nsnapshot "
                          << folder.Path("2.png") << "\nwait 2.5\nsnapshot " << folder.Path("3.png")
                          << "\ntap 384 512\nwait 0.6\ntap 132 512\nwait " << 0.5 * kesu_test::timeScale()
                          << "\nsnapshot " << folder.Path("4.png") << "\nwait 1\nsnapshot "
                          << folder.Path("5.png") << "\n";
    const std::string command = "timeout 120 '" KESU_BROWSER_PROGRAM "' --home '" + home.string() +
                                "' --orientation landscape-left --play '" + clip + "' --touches '" + script +
                                "' --run-for 0.2 > '" + folder.Path("out.txt") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    auto loading = platform::Image::imageWithContentsOfFile(folder.Path("1.png"));
    auto playing = platform::Image::imageWithContentsOfFile(folder.Path("2.png"));
    auto hidden = platform::Image::imageWithContentsOfFile(folder.Path("3.png"));
    auto paused = platform::Image::imageWithContentsOfFile(folder.Path("4.png"));
    auto later = platform::Image::imageWithContentsOfFile(folder.Path("5.png"));
    ASSERT_TRUE(loading && playing && hidden && paused && later);
    EXPECT_TRUE(Dark(loading->pixelAt(200, 300))) << "no picture while loading";
    EXPECT_FALSE(Dark(playing->pixelAt(200, 300))) << "the picture";
    EXPECT_GT(BrightPixels(*playing, 704, 0, 748, 1024), 20) << "the top bar over the picture";
    EXPECT_EQ(BrightPixels(*hidden, 704, 0, 748, 1024), 0) << "the controls gone";
    EXPECT_FALSE(Dark(hidden->pixelAt(200, 300)));
    EXPECT_GT(BrightPixels(*paused, 704, 0, 748, 1024), 20) << "the tap showed the controls";
    int changed = 0;
    for (int y = 20; y < 1000; y += 40)
        for (int x = 100; x < 650; x += 40)
            if (paused->pixelAt(x, y) != later->pixelAt(x, y)) ++changed;
    EXPECT_EQ(changed, 0) << "paused: the picture stands still";
}

}  // namespace
