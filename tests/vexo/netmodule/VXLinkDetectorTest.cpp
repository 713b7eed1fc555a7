#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/OperationQueue.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"
#include "tests/support/StdStreams.h"
#include "vexo/netmodule/VXLinkDetector.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VexoLinkPattern.h"
#include "vexo/netmodule/VexoLinkScanner.h"

namespace {

using namespace vexo;

const std::string H = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
const std::string S = "29854B8901A96666AD9E30D6E8D19A3FEBCC8462";

std::string vexoLink(int n) { return "vexo://" + std::to_string(100 + n) + "|" + H + "|movie" + std::to_string(n) + ".rmvb|"; }

struct Callback {
    std::vector<std::string> links;
    std::uint32_t index;
};

class Collector {
public:
    VXLinkDetector::Completion completion() {
        return [this](const std::vector<std::string>& links, std::uint32_t index) {
            std::lock_guard<std::mutex> lock(_mutex);
            _calls.push_back({links, index});
        };
    }
    std::vector<Callback> calls() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _calls;
    }

private:
    mutable std::mutex _mutex;
    std::vector<Callback> _calls;
};

class VXLinkDetectorTest : public KesuTest {
protected:
    // Every job of the call has run once the global queue is idle.
    std::vector<Callback> detect(const std::string& html, const std::string& url) {
        Collector collector;
        VXLinkDetector::detectWithHTML(html, url, 4, collector.completion());
        platform::OperationQueue::globalQueue()->waitUntilAllOperationsAreFinished();
        return collector.calls();
    }
};

TEST_F(VXLinkDetectorTest, ReportsEachLinkOnceWithItsPlayIndex) {
    const std::string encoded = platform::addPercentEscapesKeeping(vexoLink(1), "");
    auto calls = detect("<a href=\"" + vexoLink(1) + "\">a</a> <a href=\"" + encoded + "\">b</a> " + vexoLink(1),
                        "http://example.com/page/9.html");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].links, std::vector<std::string>{vexoLink(1)});
    EXPECT_EQ(calls[0].index, 0u);

    const std::string three = vexoLink(1) + "\n" + vexoLink(2) + "\n" + vexoLink(3);
    calls = detect(three, "http://example.com/list/2.html");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].links, (std::vector<std::string>{vexoLink(1), vexoLink(2), vexoLink(3)}));
    EXPECT_EQ(calls[0].index, 2u);
    EXPECT_TRUE(detect(three, "http://example.com/list/7.html").empty());
    calls = detect(three, "http://tv.SOHU.example/list/7.html");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 0u);
    calls = detect(vexoLink(1) + " " + vexoLink(2), "http://example.com/list/page.html");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 0u);
}

TEST_F(VXLinkDetectorTest, FindsHttpFormLinksOnlyWithTheirExtensions) {
    const std::string rmvb = "http://host:8080/123/" + S + "/movie.rmvb";
    const std::string mp4 = "http://host:8080/123/" + S + "/movie.mp4";
    auto calls = detect("<a href=\"" + mp4 + "\">x</a>", "http://example.com/a.html");
    EXPECT_TRUE(calls.empty());
    calls = detect("<a href=\"" + rmvb + "\">x</a>", "http://example.com/a.html");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].links, std::vector<std::string>{rmvb});
}

TEST_F(VXLinkDetectorTest, EmptyPageOrURLGivesAnErrorAndNoCallback) {
    kesu_test::StdStreams streams;
    EXPECT_TRUE(detect("", "http://example.com/").empty());
    EXPECT_TRUE(detect("<p>" + vexoLink(1) + "</p>", "").empty());
    EXPECT_NE(streams.err().find("html:, url:http://example.com/"), std::string::npos);
    EXPECT_TRUE(detect("<p>nothing here</p>", "http://example.com/").empty());
}

TEST_F(VXLinkDetectorTest, FetchesPlayDataScriptsFromThePageHostAndPort) {
    fakes::FakeHTTPServer server;
    const std::string scriptLink = vexoLink(7);
    server.route("/playdata/123/456.js",
                 fakes::HTTPResponse::text(200, "var data = \"" + platform::addPercentEscapesKeeping(scriptLink, "") +
                                                    "\";", "application/javascript"));
    const std::string page = "<script src=\"/playdata/123/456.js?v=2\"></script><p>no link in the text</p>";
    const auto calls = detect(page, server.url("/show/3.html"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].links, std::vector<std::string>{scriptLink});
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest()->path, "/playdata/123/456.js");

    // A script that fails to load contributes nothing.
    EXPECT_TRUE(detect("<script src=\"/playdata/9/9.js?\"></script>", server.url("/show/3.html")).empty());

    // Several scripts: the last one that loads with content gives the links, and every script is fetched
    // over http whatever the page's own scheme.
    server.route("/playdata/123/457.js", fakes::HTTPResponse::text(200, "var data = \"" + vexoLink(8) + "\";"));
    server.route("/playdata/123/458.js", fakes::HTTPResponse::text(200, ""));
    std::string securePage = server.url("/show/3.html");
    securePage.replace(0, 4, "https");
    const auto last = detect("<script src=\"/playdata/123/456.js?\"></script><script src=\"/playdata/123/457.js?\">"
                             "</script><script src=\"/playdata/123/458.js?\"></script>",
                             securePage);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].links, std::vector<std::string>{vexoLink(8)});
}

TEST_F(VXLinkDetectorTest, DetectsALinkInsideAURL) {
    Collector found;
    VXLinkDetector::detectWithUrl("http://example.com/play?u=" + platform::addPercentEscapesKeeping(vexoLink(4), ""),
                                  found.completion());
    Collector none;
    VXLinkDetector::detectWithUrl("http://example.com/play?u=nothing", none.completion());
    platform::OperationQueue::globalQueue()->waitUntilAllOperationsAreFinished();
    ASSERT_EQ(found.calls().size(), 1u);
    EXPECT_EQ(found.calls()[0].links, std::vector<std::string>{vexoLink(4)});
    EXPECT_TRUE(none.calls().empty());
}

TEST(VXLinkDetector, ParsesThePlayIndexFromTheLastDigits) {
    EXPECT_EQ(VXLinkDetector::parsePlayIndex("http://a/b/12.html"), 12u);
    EXPECT_EQ(VXLinkDetector::parsePlayIndex("http://a1/b"), 1u);
    EXPECT_EQ(VXLinkDetector::parsePlayIndex("no digits"), 0u);
    EXPECT_EQ(VXLinkDetector::parsePlayIndex("7"), 7u);
    EXPECT_EQ(VXLinkDetector::parsePlayIndex("x4294967296"), 0u);  // unsigned 32-bit arithmetic wraps
    EXPECT_EQ(VXLinkDetector::detectorNames(),
              (std::vector<std::string>{"detectJavaScrip:url:", "detectPlainText:url:"}));
    EXPECT_TRUE(VXLinkDetector::matchesInString("abc", "(").empty());
    EXPECT_EQ(VXLinkDetector::matchesInString("x/PLAYDATA/1/22.js?a", VexoLinkPattern::javascrip()),
              std::vector<std::string>{"/PLAYDATA/1/22.js?"});
}

// The scanner must find exactly what the pattern finds, with digits and letters of any script.
TEST(VexoLinkScanner, FindsWhatThePatternFinds) {
    // Arabic-Indic 3, fullwidth 1 and a mathematical 0 are digits; e-acute, an ideograph, a Roman numeral,
    // a combining accent, the undertie and the zero-width non-joiner are word characters; a superscript
    // two is neither, nor is a byte that is no UTF-8.
    const std::string arabic3 = "\xD9\xA3", wide1 = "\xEF\xBC\x91", math0 = "\xF0\x9D\x9F\x8E";
    const std::string eAcute = "\xC3\xA9", zhong = "\xE4\xB8\xAD", roman1 = "\xE2\x85\xA0",
                      accent = "\xCC\x81";
    const std::vector<std::string> tokens = {
        "vexo", "VEXO", "http", "HTTP", ":", "%3A", "%3a", "//", "%2F%2F", "%2f", "/", "|", "%7C", "%7c",
        "12", "123456789012345678901", H, H.substr(1), H + "A", S, ".rmvb", ".ZAM", ".mp4", ".", "name", "\n",
        "\r", " ", zhong, "\xE2\x80\xA8", "x", "h", "v", "_", arabic3, wide1, math0, eAcute, roman1, accent,
        "\xE2\x80\xBF", "\xE2\x80\x8C", "\xC2\xB2", "\xFF", arabic3 + wide1 + "9"};
    std::string letters;  // 40 word characters, none of them ASCII
    for (int i = 0; i < 8; ++i) letters += eAcute + zhong + roman1 + math0 + accent;
    const std::vector<std::string> seeds = {vexoLink(1),
                                            "http://h:1/123/" + S + "/a.rmvb",
                                            "vexo%3A%2F%2F1%7C" + H + "%7Cn%7C",
                                            "http%3A%2F%2Fh%2F1%2F" + S + "%2Fb.zam",
                                            "vexo://" + arabic3 + wide1 + "|" + letters + "|n|",
                                            "http://h:1/" + math0 + "7/" + letters + "/b.rmvb"};
    const auto regex = VexoLinkPattern::vexoAndHttp();
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = 3 + static_cast<int>(random() % 25);
        for (int i = 0; i < count; ++i) {
            if (random() % 10 == 0) {
                const std::string& seed = seeds[random() % seeds.size()];
                text += seed.substr(0, random() % (seed.size() + 1));
            } else {
                text += tokens[random() % tokens.size()];
            }
        }
        ASSERT_EQ(VexoLinkScanner::matches(text), VXLinkDetector::matchesInString(text, regex)) << text;
    }
    for (const std::string& seed : seeds) {
        EXPECT_EQ(VexoLinkScanner::matches("x" + seed + "y" + seed), (std::vector<std::string>{seed, seed}));
    }
}

}  // namespace
