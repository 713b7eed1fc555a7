// The program plays a tagged song with --play while a loopback lyric server answers: touch-script
// snapshots show the highlighted (blue) line at the middle of the screen with more lines above it as the
// song goes on; with the server failing, the red failure message shows instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/base/TextEncoding.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "tests/support/FreePort.h"

namespace {

using fakes::HTTPResponse;
using player_test::FixtureFolder;

struct Box {
    int count = 0, top = 1 << 30, bottom = -1;
};

// Pixels of one colour family, with the rows they span.
template <class Pred>
Box find(const platform::Image& image, Pred pred) {
    Box box;
    for (int y = 0; y < static_cast<int>(image.size().height); y += 1)
        for (int x = 0; x < static_cast<int>(image.size().width); x += 2)
            if (pred(image.pixelAt(x, y))) {
                ++box.count;
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

bool blue(const platform::Color& c) { return c.blue() > 0.7 && c.red() < 0.3 && c.green() < 0.3; }
bool red(const platform::Color& c) { return c.red() > 0.7 && c.green() < 0.3 && c.blue() < 0.3; }
bool white(const platform::Color& c) { return c.red() > 0.8 && c.green() > 0.8 && c.blue() > 0.8; }

class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        song = folder.Make("song.mp3",
                           "-f lavfi -i sine=frequency=440:duration=30 -c:a libmp3lame -b:a 64k "
                           "-metadata artist=歌手 -metadata title=Song");
        ASSERT_FALSE(song.empty());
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
        preferences["KesuLyricServerURL"] = platform::Value(server.baseURL());
        ASSERT_TRUE(platform::PropertyList::writeFile(
            platform::Value(preferences), (home / "Library/Preferences/com.kesu.browser.plist").string()));
    }
    // Runs the program on the song with snapshots at about `times` seconds; true when it ran.
    bool run(const std::vector<double>& times) {
        std::ofstream script(folder.Path("script.txt"));
        double at = 0;
        for (std::size_t i = 0; i < times.size(); ++i) {
            script << "wait " << times[i] - at << "\nsnapshot " << shot(i) << "\n";
            at = times[i];
        }
        script.close();
        const std::string command = "timeout 120 '" KESU_BROWSER_PROGRAM "' --home '" + folder.Path("home") +
                                    "' --play '" + song + "' --touches '" + folder.Path("script.txt") +
                                    "' --run-for 0.2 > '" + folder.Path("out.txt") + "' 2>&1";
        if (std::system(command.c_str()) == 0) return true;
        std::ifstream out(folder.Path("out.txt"));
        std::cerr << out.rdbuf();
        return false;
    }
    std::string shot(std::size_t i) const { return folder.Path(std::to_string(i) + ".png"); }

    FixtureFolder folder;
    fakes::FakeHTTPServer server;
    std::string song;
};

TEST_F(ProgramRunTest, TheHighlightedLineSitsAtTheMiddleAsTheSongGoesOn) {
    std::string lyric = "[ti:Song]\n[ar:歌手]\n";
    for (int i = 0; i < 15; ++i)
        lyric += "[00:" + std::string(i < 5 ? "0" : "") + std::to_string(i * 2) + ".00]Line number " +
                 std::to_string(i) + " of the song 歌\n";
    server.route("/lrc/0", HTTPResponse::text(200, *platform::TextEncoding::fromUTF8(lyric, "GB18030")));
    server.route("/lrc/1", HTTPResponse::text(200, "[00:00.00]the second candidate"));
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<VexoLrc>\n<item author=\"歌手\" "
        "title=\"Song\" url=\"" +
        server.url("/lrc/0") + "\"/>\n<item url=\"" + server.url("/lrc/1") + "\"/>\n</VexoLrc>\n";
    server.route("/", HTTPResponse::text(200, *platform::TextEncoding::fromUTF8(xml, "GBK")));

    ASSERT_TRUE(run({2, 6, 12}));
    ASSERT_GE(server.requestCount(), 2u);
    EXPECT_EQ(server.requests().front().query.rfind("ar=%B8%E8%CA%D6&ti=", 0), 0u)
        << server.requests().front().query;
    EXPECT_EQ(server.requestCount("/lrc/0"), 1u);
    EXPECT_EQ(server.requestCount("/lrc/1"), 0u);

    int whiteAbove = -1;
    for (std::size_t i = 0; i < 3; ++i) {
        auto image = platform::Image::imageWithContentsOfFile(shot(i));
        ASSERT_TRUE(image) << i;
        const int height = static_cast<int>(image->size().height);
        const Box highlight = find(*image, blue);
        ASSERT_GT(highlight.count, 20) << "a highlighted line in snapshot " << i;
        EXPECT_NEAR(highlight.top, height / 2, 12) << "its top at the middle in snapshot " << i;
        // The lines above the middle: more of them as the song goes on.
        int upper = 0;
        for (int y = 60; y < height / 2 - 4; y += 1)
            for (int x = 0; x < static_cast<int>(image->size().width); x += 2)
                upper += white(image->pixelAt(x, y));
        EXPECT_GT(upper, whiteAbove) << "snapshot " << i;
        whiteAbove = upper;
    }
}

TEST_F(ProgramRunTest, AFailingServerShowsTheRedMessage) {
    server.route("/", HTTPResponse::text(500, "Internal Server Error"));
    ASSERT_TRUE(run({3}));
    auto image = platform::Image::imageWithContentsOfFile(shot(0));
    ASSERT_TRUE(image);
    const Box message = find(*image, red);
    EXPECT_GT(message.count, 20);
    EXPECT_NEAR((message.top + message.bottom) / 2.0, image->size().height / 2, 20) << "centred";
    EXPECT_EQ(find(*image, blue).count, 0);
}

}  // namespace
