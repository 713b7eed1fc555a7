// The left panel in the built program, headless on a fresh home: the previous version's bookmark file in
// Documents (made by the sqlite3 program) is imported once, the tool-bar button opens the panel and its
// local section lists the imported tree; after a restart a tap on a listed bookmark opens it in the start
// page's tab, where the address bar's add-to menu adds it to the bookmarks, and the history section lists
// it among today's pages. Touch and picture coordinates are the snapshot's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/ui/Color.h"
#include "tests/browser/startpage/ProgramRun.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

#ifdef KESU_BROWSER_PROGRAM

namespace {

class LeftPanelRunTest : public KesuTest {
protected:
    // The rows of the local bookmark table, as the sqlite3 program prints them.
    static std::string storedRows(const ProgramRun& run) {
        const auto db = run.home() / "Library/.caches/plugins/LMPluginLeftPanel/Bookmark.sqlite";
        return kesu_test::commandOutput("sqlite3 '" + db.string() +
                                        "' 'SELECT id, parent_id, title, url FROM tb_local_fav ORDER BY id'");
    }
};

TEST_F(LeftPanelRunTest, TheImportedTreeIsListedAndABookmarkOpensAfterARestart) {
    if (kesu_test::commandOutput("command -v sqlite3").empty())
        GTEST_SKIP() << "the sqlite3 program is needed";
    fakes::FakeHTTPServer site;
    site.route("/top", fakes::HTTPResponse::text(200, "<html><head><title>Top</title></head></html>",
                                                 "text/html; charset=utf-8"));
    ProgramRun run(KESU_BROWSER_PROGRAM, "kesu-leftpanel");
    std::filesystem::create_directories(run.home() / "Documents");
    const std::string old = (run.home() / "Documents/KestoBrowser.sqlite").string();
    kesu_test::commandOutput(
        "sqlite3 '" + old +
        "' \"CREATE TABLE ZBOOKMARK (Z_PK INTEGER PRIMARY KEY, ZGROUP INTEGER, ZISGROUP INTEGER, ZPOSTION "
        "INTEGER,"
        " ZTITLE VARCHAR, ZURL VARCHAR, ZCREATEDATETIME TIMESTAMP, ZEDITDATETIME TIMESTAMP, ZUSERNAME "
        "VARCHAR);"
        " INSERT INTO ZBOOKMARK VALUES (20, NULL, 1, 0, 'Old folder', NULL, 100.5, NULL, NULL);"
        " INSERT INTO ZBOOKMARK VALUES (21, 20, 0, 0, 'Old page', 'http://old.example', 200, 300, NULL);"
        " INSERT INTO ZBOOKMARK VALUES (22, 0, 0, 1, 'Users page', 'http://user.example', 0, 0, 'bob');"
        " INSERT INTO ZBOOKMARK VALUES (25, 0, 0, 2, 'Top page', '" +
        site.url("/top") + "', 0, 0, NULL);\"");
    ASSERT_TRUE(std::filesystem::exists(old));

    // The tool-bar button opens the panel; the local section lists the folder and the top-level page.
    const std::string open = "wait 4\ntap 137 76\nwait 2\ntap 80 205\nwait 2\n";
    std::string out = run.play(open + "snapshot " + run.shot("local-section.png") + "\n", "portrait", 0.3);
    const std::string imported =
        "20|0|Old folder|\n21|20|Old page|http://old.example\n25|0|Top page|" + site.url("/top") + "\n";
    EXPECT_EQ(storedRows(run), imported) << out;
    auto picture = run.picture("local-section.png", KESU_LEFTPANEL_SNAPSHOT_DIR);
    ASSERT_TRUE(picture) << out;
    // The first row's folder icon and the second row's page icon.
    auto near = [&](int x, int y, int r, int g, int b) {
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                platform::Color c = picture->pixelAt(x + dx, y + dy);
                if (std::fabs(c.red() * 255 - r) < 30 && std::fabs(c.green() * 255 - g) < 30 &&
                    std::fabs(c.blue() * 255 - b) < 30)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(near(39, 295, 243, 176, 52)) << "the folder row";
    EXPECT_TRUE(near(39, 342, 96, 140, 200)) << "the page row";
    // The panel keeps to its 300-point column: its background shows beside the log-in button, the
    // history row's arrow sits at the panel's right edge, and the open list ends there, leaving the
    // dimmed page beside it.
    EXPECT_TRUE(near(292, 110, 236, 237, 240)) << "the panel's light background";
    EXPECT_TRUE(near(282, 161, 150, 154, 162)) << "the history row's arrow";
    EXPECT_TRUE(near(150, 800, 246, 246, 248)) << "the open list";
    EXPECT_FALSE(near(320, 800, 246, 246, 248)) << "the open list beyond the panel";

    // After a restart nothing is imported again, and the listed page opens in the tab, which showed the
    // start page. The address bar's add-to menu (its button sits left of the safety sign) adds the visible
    // page through the popover: "add to bookmarks", then "save". The panel opened again shows the page
    // among today's history.
    const std::string addVisiblePage = "tap 176 77\nwait 2\ntap 177 129\nwait 2\ntap 299 129\nwait 2\n";
    out = run.play(open + "tap 150 341\nwait 4\n" + addVisiblePage +
                       "tap 137 76\nwait 2\ntap 80 161\nwait 2\nsnapshot " + run.shot("history-section.png") +
                       "\n",
                   "portrait", 0.3);
    EXPECT_EQ(storedRows(run), imported + "26|0|Top|" + site.url("/top") + "\n") << out;
    EXPECT_NE(out.find("kesu-browser: normal tab (selected) \"Top\" " + site.url("/top") + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(site.requestCount("/top"), 1u);
    picture = run.picture("history-section.png", KESU_LEFTPANEL_SNAPSHOT_DIR);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(near(39, 251, 96, 140, 200)) << "today's page in the history";
}

}  // namespace

#endif
