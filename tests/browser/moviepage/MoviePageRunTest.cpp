// The movie page in the built program, headless: a typed "movie:" address shows the channel page filled
// from a loopback channel service in either orientation; with the page open in two tabs, a tap on a poster
// opens exactly one new tab, right after the current one. Touch and picture coordinates are the snapshot's
// pixels (portrait pixels in landscape).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Color.h"
#include "tests/browser/startpage/ProgramRun.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/fakes/FakeMovieChannelService.h"
#include "tests/support/KesuTest.h"

#ifdef KESU_BROWSER_PROGRAM

namespace {

// How many pixels of the region have about the colour.
int pixelsOfColour(const platform::Image& image, int x0, int y0, int w, int h, int r, int g, int b) {
    int count = 0;
    for (int y = y0; y < y0 + h; y += 2)
        for (int x = x0; x < x0 + w; x += 2) {
            platform::Color c = image.pixelAt(x, y);
            if (std::fabs(c.red() * 255 - r) < 20 && std::fabs(c.green() * 255 - g) < 20 &&
                std::fabs(c.blue() * 255 - b) < 20)
                ++count;
        }
    return count;
}

class MoviePageRunTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        site.route("/", [](const fakes::HTTPRequest& request) {
            std::string title = request.path.substr(1);
            return fakes::HTTPResponse::text(200, "<html><head><title>" + title + "</title></head></html>",
                                             "text/html; charset=utf-8");
        });
        // The featured channel 0 and two more; every poster links to a page of the loopback site.
        std::string list = R"({"response":1,"entry":[)";
        for (int channel = 0; channel < 3; ++channel) {
            list += std::string(channel ? "," : "") + R"({"id":")" + std::to_string(channel) +
                    R"(","category":"Channel )" + std::to_string(channel) + R"(","item":[)";
            for (int k = 0; k < 6; ++k) {
                std::string name = "c" + std::to_string(channel) + "-" + std::to_string(k);
                list += std::string(k ? "," : "") + R"({"link":")" + site.url("/" + name) + R"(","title":")" +
                        name + R"(","src":"s","img":")" + service.baseURL() + "/posters/" + name +
                        R"(.png"})";
            }
            list += "]}";
        }
        service.setChecksum("d1");
        service.setList(list + "]}");
    }
    std::unique_ptr<ProgramRun> makeRun(const std::string& name) {
        auto run = std::make_unique<ProgramRun>(KESU_BROWSER_PROGRAM, name);
        run->settings["KesuVideoChannelServiceURL"] = platform::Value(service.baseURL());
        return run;
    }
    static std::string keepFolder() { return KESU_MOVIEPAGE_SNAPSHOT_DIR; }

    fakes::FakeHTTPServer site;
    fakes::FakeMovieChannelService service;
};

TEST_F(MoviePageRunTest, ATypedMovieAddressShowsTheServicesChannelsInBothOrientations) {
    struct Case {
        const char* orientation;
        int fieldX, fieldY;            // the address field
        int postersX, postersY, w, h;  // the featured row's posters
    } cases[] = {
        {"portrait", 450, 78, 0, 170, 768, 520},
        {"landscape-left", 690, 300, 380, 0, 290, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto run = makeRun(std::string("kesu-moviepage-") + c.orientation);
        const std::string picture = std::string("movie-page-") + c.orientation + ".png";
        const std::string out =
            run->play("wait 3\ntap " + std::to_string(c.fieldX) + " " + std::to_string(c.fieldY) +
                          "\ntype movie://index.html\nreturn\nwait 4\nsnapshot " + run->shot(picture) + "\n",
                      c.orientation, 0.3);
        EXPECT_NE(out.find("(selected) \"影视\" movie://index.html"), std::string::npos) << out;
        auto image = run->picture(picture, keepFolder());
        ASSERT_TRUE(image) << out;
        // The service's posters (a solid blue picture each) fill the featured row.
        EXPECT_GT(pixelsOfColour(*image, c.postersX, c.postersY, c.w, c.h, 0x22, 0x66, 0xaa), 2000);
    }
    EXPECT_GE(service.listRequests(), 1u);
}

TEST_F(MoviePageRunTest, OneTapOnAPosterOpensOneTabAfterTheCurrentOneWithTheMoviePageInTwoTabs) {
    auto run = makeRun("kesu-moviepage-two-tabs");
    const std::string movie = "tap 450 78\ntype movie://index.html\nreturn\nwait 4\n";
    // The first tab and a new second one show the movie page; back on the first, its first channel
    // tab's first poster is tapped.
    const std::string out = run->play("wait 3\n" + movie + "tap 241 38\nwait 1.5\n" + movie +
                                          "tap 100 38\nwait 1.5\nsnapshot " + run->shot("two-tabs.png") +
                                          "\ntap 70 865\nwait 3\n",
                                      "portrait", 0.3);
    const std::string first = "kesu-browser: normal tab \"影视\" movie://index.html\n";
    const std::string opened = "kesu-browser: normal tab (selected) \"c1-0\" " + site.url("/c1-0") + "\n";
    EXPECT_NE(out.find(first + opened + first), std::string::npos) << out;
    EXPECT_EQ(site.requestCount("/c1-0"), 1u);
    run->picture("two-tabs.png", keepFolder());
}

}  // namespace

#endif
