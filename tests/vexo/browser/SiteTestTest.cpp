// The site test: the list file, the screen's rounds on the virtual clock with their result files, and the
// analyzer's result and detail files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Timer.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/vexo/browser/BrowserTestSupport.h"
#include "vexo/browser/VXValidTestBrowserViewController_iPad.h"
#include "vexo/browser/VXWebsiteAnalyzer.h"

using namespace vexo;
using fakes::FakeHTTPServer;
using fakes::HTTPResponse;

namespace {

std::string documents() { return platform::FileManager::documentsDirectory(); }

// Opening the stream empties an existing file, so a later call replaces the list. Binary mode
// keeps the line feeds as given, and the stream closes on return, before the code under test reads
// the file.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The marker keeps a file that cannot be opened apart from an empty one, which matters where a
// test expects an empty result file.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SiteTestTest : public BrowserPageFixture {
protected:
    // The run starts from the list while the screen is being shown, so a test writes allurls.txt
    // before calling this.
    std::shared_ptr<VXValidTestBrowserViewController_iPad> showSiteTest() {
        auto screen = VXValidTestBrowserViewController_iPad::create();
        show(screen);
        return screen;
    }
};

}  // namespace

TEST_F(SiteTestTest, TheListSplitsAtLineFeedsAndGetsItsPrefix) {
    struct Case {
        std::string text;
        std::optional<std::vector<std::string>> entries;
    };
    // The text is cut at line feeds and the empty piece after a last one is kept: "\n" gives two
    // empty entries. An empty file gives no list at all, which differs from a list with one empty
    // entry.
    const Case cases[] = {
        {"a.example\nhttp://b.example/x\n", std::vector<std::string>{"a.example", "http://b.example/x", ""}},
        {"only", std::vector<std::string>{"only"}},
        {"\n", std::vector<std::string>{"", ""}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        writeText(documents() + "/allurls.txt", c.text);
        EXPECT_EQ(VXSiteTestList::entriesFromFile(documents() + "/allurls.txt"), c.entries) << c.text;
    }
    // A missing file and an empty path give the same answer as an empty file.
    EXPECT_FALSE(VXSiteTestList::entriesFromFile(documents() + "/none.txt"));
    EXPECT_FALSE(VXSiteTestList::entriesFromFile(""));
    EXPECT_EQ(VXSiteTestList::addressForEntry("http://a/"), "http://a/");
    EXPECT_EQ(VXSiteTestList::addressForEntry("a.example"), "http://a.example");
    EXPECT_EQ(VXSiteTestList::addressForEntry("https://a/"), "http://https://a/")
        << "another scheme gets it too";
    EXPECT_EQ(VXSiteTestList::addressForEntry(""), "http://");
}

TEST_F(SiteTestTest, WithoutAListTheScreenStaysAnOrdinaryBrowser) {
    // Nothing is written here first, so this test needs a documents folder with no allurls.txt
    // left in it by another test.
    auto screen = showSiteTest();
    EXPECT_FALSE(screen->running());
    EXPECT_TRUE(screen->urlsToAnalyze.empty());
}

// Sites that all fail: each round tries the failures again with the next longer time-out, never a fifth.
TEST_F(SiteTestTest, RoundsRetryTheFailuresWithLongerTimeOutsAndStopAfterFour) {
    FakeHTTPServer server;
    // The page loads without trouble but holds no link, and that makes the run count it as failed
    // once its time-out has passed.
    server.route("/", HTTPResponse::text(200, "<html><title>t</title></html>", "text/html"));
    const std::string a = server.url("/a"), b = server.url("/b");
    // There is no line feed at the end, since it would add an empty third entry to each round.
    writeText(documents() + "/allurls.txt", a + "\n" + b);
    auto screen = showSiteTest();
    ASSERT_TRUE(screen->running());
    EXPECT_EQ(screen->pendingTimer()->timeInterval(), 10);
    // The time-outs in seconds for rounds 0 to 3; the last step is 20 where the others are 10.
    const float expected[] = {20, 30, 40, 60};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Round 0 takes 70 seconds of advancing: 10 for the pause and 20 for the time-out on both
        // pages, then 10 more to reach the end of the list.
        for (int page = 0; page < 2; ++page) {
            advance(10);  // the pause: the next entry loads
            ASSERT_EQ(screen->currentUrlIndex, page) << "each round loads its first entry";
            EXPECT_EQ(screen->nNowRound, round);
            ASSERT_TRUE(screen->pendingTimer());
            EXPECT_EQ(screen->pendingTimer()->timeInterval(), expected[round]);
            // The load is let finish first, so the time-out strikes a page that has already loaded
            // and not one still on its way.
            ASSERT_TRUE(runUntil([&] { return screen->m_nDidFinishLoadCount >= 1; }));
            advance(expected[round]);  // still requesting at the time-out
        }
        advance(10);  // the end of the list
        EXPECT_EQ(screen->nNowRound, round + 1);
        // The failures, in their old order, become the list of the next round. The list still
        // holds them after the fourth round, when no further round uses it.
        EXPECT_EQ(screen->urlsToAnalyze, (std::vector<std::string>{a, b}));
        EXPECT_EQ(readText(documents() + platform::stringWithFormat("/failure-%02d.txt", round)), a + "\n");
    }
    advance(10);
    EXPECT_EQ(screen->m_nBrowserStatus, WEB_BROWSER_STATUS_IDLE);
    EXPECT_FALSE(screen->running()) << "no fifth round";
    // Four rounds of two pages make eight requests, so a page is asked for once per round.
    EXPECT_EQ(server.requests().size(), 8u);

    // A late time-out of an earlier page changes nothing.
    screen->m_nBrowserStatus = WEB_BROWSER_STATUS_REQUESTING;
    // The state is set by hand as if entry 1 were loading. The time-out below carries index 0,
    // which no longer matches the current index, so it must not start the next step.
    screen->currentUrlIndex = 1;
    screen->webViewGoForwardTimeOut(0);
    EXPECT_FALSE(screen->running());
}

// Nothing stops the run's timers when the screen goes away: a run whose screen is let go goes on round
// after round to its end.
TEST_F(SiteTestTest, ARunGoesOnAfterItsScreenIsLetGo) {
    FakeHTTPServer server;
    server.route("/", HTTPResponse::text(200, "<html><title>t</title></html>", "text/html"));
    const std::string a = server.url("/a");
    writeText(documents() + "/allurls.txt", a);
    // A weak pointer lets the test watch the screen without keeping it alive.
    std::weak_ptr<VXValidTestBrowserViewController_iPad> weak;
    {
        auto screen = showSiteTest();
        ASSERT_TRUE(screen->running());
        weak = screen;
    }
    hideBrowser();
    ASSERT_FALSE(weak.expired()) << "the pending timer holds the screen";
    // These steps walk through round 0 of a list with one entry: the pause of 10, the load, the
    // time-out of 20, and another 10 to reach the end of the list.
    advance(10);
    ASSERT_TRUE(runUntil([&] { return server.requests().size() >= 1; }));
    advance(20);
    advance(10);
    // The strong pointer lives just as long as this if statement. Held any longer, it would keep
    // the screen alive and the wait below could not see it go.
    if (auto screen = weak.lock()) {
        EXPECT_EQ(screen->nNowRound, 1) << "the first round ended and the next began";
    } else {
        ADD_FAILURE() << "the screen went with the run unfinished";
    }
    // The remaining rounds need about 190 seconds: 50, 60 and 80, each being two pauses and a
    // time-out. The limit of 40 steps makes a screen that stays alive fail the test instead of
    // hanging it.
    for (int i = 0; i < 40 && !weak.expired(); ++i) advance(60);
    EXPECT_TRUE(weak.expired()) << "the screen goes once its last timer has fired";
}

TEST_F(SiteTestTest, ARunOverAPageAClosedPortAnInvalidHostAndALinkStopsAtPlayback) {
    FakeHTTPServer server;
    std::string closedUrl;
    {
        FakeHTTPServer closed;  // its port is closed once it is gone
        closedUrl = closed.url("/gone");
    }
    const std::string link = "vexo://1000|0123456789abcdef0123456789abcdef01234567|film.mp4|";
    server.route("/page", HTTPResponse::text(200, "<html><title>page</title></html>", "text/html"));
    // The link stands inside a script string and not in an anchor, so the run has to find it
    // without a tap on the page.
    server.route("/video",
                 HTTPResponse::text(
                     200, "<html><head><script>var u=\"" + link + "\";</script></head><body>v</body></html>",
                     "text/html"));
    // The page with the link comes last because playback ends the run; placed earlier, it would
    // keep the entries after it from being tried.
    const std::vector<std::string> entries = {server.url("/page"), closedUrl, "http://nothing.invalid/",
                                              server.url("/video")};
    writeText(documents() + "/allurls.txt",
              entries[0] + "\n" + entries[1] + "\n" + entries[2] + "\n" + entries[3]);
    auto screen = showSiteTest();
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        advance(10);
        ASSERT_EQ(screen->currentUrlIndex, page);
        // The first three pages end in a finished or a failed load, so either count will do. The
        // last one is waited for through the playback call that its link brings about.
        if (page == 3)
            ASSERT_TRUE(runUntil([&] { return !factoryCalls.empty(); }));
        else
            ASSERT_TRUE(runUntil(
                [&] { return screen->m_nDidFinishLoadCount + screen->m_nDidFailLoadCount >= 1; }, 30));
        // Entry 1 has loaded or failed but not yet timed out, so the file still shows the state
        // left by entry 0: the three entries after it.
        if (page == 1) {
            EXPECT_EQ(readText(documents() + "/remain-00.txt"),
                      entries[1] + "\n" + entries[2] + "\n" + entries[3] + "\n")
                << "written at the first time-out";
        }
        // This is the time-out of round 0. On the last page it also gives a timer left over after
        // playback the time to fire.
        advance(20);
    }
    EXPECT_EQ(factoryCalls[0].links, std::vector<std::string>{link});
    EXPECT_FALSE(screen->running()) << "the run stops at playback";
    EXPECT_EQ(readText(documents() + "/success-00.txt"), entries[3] + "\n");
    EXPECT_EQ(readText(documents() + "/failure-00.txt"),
              entries[0] + "\n" + entries[1] + "\n" + entries[2] + "\n");
    // The file is there but empty, as a missing one would read "<missing>".
    EXPECT_EQ(readText(documents() + "/remain-00.txt"), "");
}

TEST_F(SiteTestTest, TheAnalyzerFilesEachFailureByItsClass) {
    const std::string folder = documents();
    // Seven entries, each brought to its end in a different way below, so that the files can be
    // told apart by entry.
    writeText(folder + "/allurls.txt", "p0\np1\np2\np3\np4\np5\np6");
    VXWebsiteAnalyzer analyzer;
    ASSERT_TRUE(analyzer.LoadUrlsFromFile(folder + "/allurls.txt"));
    EXPECT_EQ(analyzer.timeoutTime(), 20);
    EXPECT_EQ(analyzer.delayTime(), 1);
    EXPECT_EQ(analyzer.GetCurrentURL(), "p0");

    // Sends the three notices of a load that starts and then fails. The failure is filed later,
    // when userRequestNext() closes the entry, so whatever should count for an entry has to be
    // reported before that call.
    auto fail = [&](int error) {
        analyzer.webviewNotifyShouldStartLoadWithRequest();
        analyzer.webviewNotifyDidStartLoad();
        analyzer.webviewNotifyDidFailLoadWithError(error);
    };
    fail(-999);  // p0
    EXPECT_TRUE(analyzer.userRequestNext());
    fail(-1003);  // p1
    EXPECT_TRUE(analyzer.userRequestNext());
    fail(-1004);  // p2
    EXPECT_TRUE(analyzer.userRequestNext());
    // The entry has started but neither finished nor failed when it is closed, and this puts it
    // among the slow ones.
    analyzer.webviewNotifyDidStartLoad();  // p3: slow
    analyzer.parseNotifyStep(7);
    EXPECT_TRUE(analyzer.userRequestNext());
    fail(-1003);  // p4: the class id wins whatever the error
    // The notice comes after the failure and still decides the file: p4 has the same error as p1
    // but is missing from the domain file.
    analyzer.parseNotifyFoundVexoClassId();
    EXPECT_TRUE(analyzer.userRequestNext());
    analyzer.webviewNotifyDidStartLoad();  // p5: finished without a link
    analyzer.webviewNotifyDidFinishLoad();
    EXPECT_TRUE(analyzer.userRequestNext());
    // No load notice is sent for p6; the link alone makes it a success. The repeat carries 5, yet
    // the count stays at 2.
    analyzer.userNotyfyFoundVexoLink(2, "vexo://a");  // p6
    analyzer.userNotyfyFoundVexoLink(5, "vexo://a");  // the same link again: ignored
    EXPECT_EQ(analyzer.nFoundVexoUrlCount, 2);
    // This call closes the seventh and last entry. The six failures become the new list, p6 is
    // left out, and the time-out goes from 20 to 30.
    EXPECT_TRUE(analyzer.userRequestNext()) << "a second round over the failures";
    EXPECT_EQ(analyzer.nNowRound, 1);
    EXPECT_EQ(analyzer.timeoutTime(), 30);
    EXPECT_EQ(analyzer.urlsToAnalyze()->size(), 6u);

    // The first bracket counts the start, finish and failure notices. The second holds the last
    // state (2 after a start, 3 after a finish, 4 after a failure) and the error, and the third
    // the last parse step: p3 started and reached step 7, so it reads [1|0|0] [2|0] [step:7].
    EXPECT_EQ(readText(folder + "/operationfailure-00.txt"), "p0 [1|0|1] [4|-999] [step:0]\n");
    EXPECT_EQ(readText(folder + "/domainfailure-00.txt"), "p1 [1|0|1] [4|-1003] [step:0]\n");
    EXPECT_EQ(readText(folder + "/connectfailure-00.txt"), "p2 [1|0|1] [4|-1004] [step:0]\n");
    EXPECT_EQ(readText(folder + "/slowfailure-00.txt"), "p3 [1|0|0] [2|0] [step:7]\n");
    EXPECT_EQ(readText(folder + "/havevexoclassidbutfailure-00.txt"), "p4 [1|0|1] [4|-1003] [step:0]\n");
    EXPECT_EQ(readText(folder + "/elsefailure-00.txt"), "p5 [1|1|0] [3|0] [step:0]\n");
    // The plain failure file gathers the entries of all six class files, without their details.
    EXPECT_EQ(readText(folder + "/failure-00.txt"), "p0\np1\np2\np3\np4\np5\n");
    EXPECT_EQ(readText(folder + "/success-00.txt"), "p6\n");
    EXPECT_EQ(readText(folder + "/remain-00.txt"), "p6\n");

    // Rounds end after the fourth, or at once when nothing failed.
    for (int round = 1; round < 4; ++round)
        while (analyzer.nNowRound == round)
            if (!analyzer.userRequestNext()) break;
    // Rounds are numbered from 0, so a count of 4 means that the fourth one has ended.
    EXPECT_EQ(analyzer.nNowRound, 4);
    EXPECT_FALSE(analyzer.GetCurrentURL() && analyzer.nNowRound < 4);
}
