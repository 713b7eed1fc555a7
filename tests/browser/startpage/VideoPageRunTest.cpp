// The start page's video page in the built program, headless: the packaged defaults in both orientations on
// a fresh home, then the page refreshed from a loopback recommendation service, its carousel advancing, and
// typing in its search field showing the engine row and the service's suggestions; the chosen suggestion
// loads its search address in the visible tab. Touch and picture coordinates are the snapshot's pixels
// (portrait pixels in landscape).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/PropertyList.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "tests/browser/startpage/ProgramRun.h"
#include "tests/browser/startpage/VideoRecommendFixture.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/fakes/FakeVideoRecommendService.h"
#include "tests/support/KesuTest.h"

#ifdef KESU_BROWSER_PROGRAM

namespace {

using fakes::FakeVideoRecommendService;
using fakes::HTTPResponse;

// How many pixels of the region differ clearly between two pictures.
int changedPixels(const platform::Image& a, const platform::Image& b, int x0, int y0, int w, int h) {
    int changed = 0;
    for (int y = y0; y < y0 + h; y += 2)
        for (int x = x0; x < x0 + w; x += 2) {
            platform::Color p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            if (std::fabs(p.red() - q.red()) + std::fabs(p.green() - q.green()) +
                    std::fabs(p.blue() - q.blue()) >
                0.3)
                ++changed;
        }
    return changed;
}

// Whether the region holds a pixel of about the colour.
bool holdsColour(const platform::Image& image, int x0, int y0, int w, int h, int r, int g, int b) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            platform::Color c = image.pixelAt(x, y);
            if (std::fabs(c.red() * 255 - r) < 30 && std::fabs(c.green() * 255 - g) < 30 &&
                std::fabs(c.blue() * 255 - b) < 30)
                return true;
        }
    return false;
}

class VideoPageRunTest : public KesuTest {
protected:
    static std::string keepFolder() { return KESU_STARTPAGE_SNAPSHOT_DIR; }
    static std::string cacheFile(const ProgramRun& run, const std::string& file) {
        return (run.home() / "Library/.caches/plugins/LMPluginStartView/OruVideo" / file).string();
    }
    static std::string hotwordVersion(const ProgramRun& run) {
        auto stored = platform::PropertyList::readDictionaryFile(cacheFile(run, "vrdatacache_hotword.plist"));
        return stored ? (*stored)["ver"].stringValue() : "(no file)";
    }
};

// A fresh home with the service out of reach: the packaged lists fill the page in either orientation (the
// orange search button beside the field, the red numbers of the first ranked rows, the carousel's yellow
// title).
TEST_F(VideoPageRunTest, ThePackagedListsFillThePageInBothOrientations) {
    struct Case {
        const char* orientation;
        int segmentX, segmentY;  // the video segment of the pager's bar
        int buttonX, buttonY;    // inside the search button
        int rankX, rankY;        // around the first ranked row's number
        int titleX, titleY;      // around the carousel's title
    } cases[] = {
        {"portrait", 480, 998, 700, 230, 45, 688, 95, 596},
        {"landscape-left", 25, 605, 490, 940, 366, 712, 130, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        ProgramRun run(KESU_BROWSER_PROGRAM, std::string("kesu-videopage-") + c.orientation);
        const std::string picture = std::string("video-page-defaults-") + c.orientation + ".png";
        const std::string out =
            run.play("wait 3\ntap " + std::to_string(c.segmentX) + " " + std::to_string(c.segmentY) +
                         "\nwait 1.5\nsnapshot " + run.shot(picture) + "\n",
                     c.orientation, 0.3);
        EXPECT_EQ(hotwordVersion(run), "1") << out;
        auto image = run.picture(picture, keepFolder());
        ASSERT_TRUE(image) << out;
        EXPECT_TRUE(holdsColour(*image, c.buttonX, c.buttonY, 20, 20, 255, 128, 0)) << "the search button";
        EXPECT_TRUE(holdsColour(*image, c.rankX, c.rankY, 20, 20, 217, 51, 51)) << "the ranked rows";
        EXPECT_TRUE(holdsColour(*image, c.titleX, c.titleY, 30, 30, 255, 255, 0)) << "the carousel";
    }
}

// The service answers with new lists: the page shows them, the carousel moves on after ten seconds, and
// typing asks the service for suggestions; the chosen one loads the search site's result page.
TEST_F(VideoPageRunTest, TheServicesListsRefreshThePageAndAChosenSuggestionLoadsItsSearch) {
    fakes::FakeHTTPServer site;
    site.route("/index.php", [](const fakes::HTTPRequest& request) {
        return HTTPResponse::text(200,
                                  "<html><head><title>Results for " + request.queryValue("kw").value_or("") +
                                      "</title></head></html>",
                                  "text/html; charset=utf-8");
    });
    const std::string domain = site.baseURL().substr(std::string("http://").size());
    FakeVideoRecommendService service;
    service.setReply("hotwords", R"({"ver":"2","data":["Alpha","Beta","Gamma"]})");
    service.setReply("common", R"({"ver":"2","so_domain":")" + domain + "\"}");
    std::string covers;
    for (int i = 0; i < 3; ++i)
        covers += std::string(i ? "," : "") + R"({"url":"http://127.0.0.1:9/f)" + std::to_string(i) +
                  R"(","title":"Cover )" + std::to_string(i) + R"(","cover":")" + service.baseURL() +
                  "/images/c" + std::to_string(i) + R"(.png","desc":"About )" + std::to_string(i) + "\"}";
    service.setReply("focus", R"({"ver":"2","data":[)" + covers + "]}");
    service.setSuggestion("xy",
                          HTTPResponse::text(200, FakeVideoRecommendService::frame(
                                                      R"({"err":0,"kw":"xy","data":["xy one","xy two"]})")));

    ProgramRun run(KESU_BROWSER_PROGRAM, "kesu-videopage-service");
    run.settings["KesuVideoRecommendServiceURL"] = platform::Value(service.baseURL());
    const std::string out = run.play("wait 3\ntap 480 998\nwait 2\nsnapshot " + run.shot("refreshed.png") +
                                         "\nwait 10.5\nsnapshot " + run.shot("advanced.png") +
                                         "\ntap 300 248\nwait 0.5\ntype xy\nwait 2\nsnapshot " +
                                         run.shot("suggestions.png") + "\ntap 300 354\nwait 1\n",
                                     "portrait", 3);
    EXPECT_EQ(hotwordVersion(run), "2") << out;
    auto refreshed = run.picture("refreshed.png", keepFolder());
    auto advanced = run.picture("advanced.png", keepFolder());
    auto suggestions = run.picture("suggestions.png", keepFolder());
    ASSERT_TRUE(refreshed && advanced && suggestions) << out;
    EXPECT_TRUE(holdsColour(*refreshed, 300, 400, 10, 10, 204, 102, 51)) << "the service's cover";
    EXPECT_GT(changedPixels(*refreshed, *advanced, 40, 585, 688, 45), 20) << "the carousel's description";
    // The list under the field covers the carousel; its last row is the second suggestion.
    EXPECT_TRUE(holdsColour(*suggestions, 300, 290, 10, 10, 248, 248, 248)) << "the suggestion list";
    EXPECT_GE(service.server().requestCount("/ib/suggest/"), 1u);
    EXPECT_NE(out.find("page \"Results for xy two\" at " + site.url("/index.php?kw=xy%20two")),
              std::string::npos)
        << out;
}

}  // namespace

#endif
