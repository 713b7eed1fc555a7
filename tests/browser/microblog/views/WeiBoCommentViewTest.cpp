/*
 * Tests the comment panel without a network: row colouring, paging, pull to refresh, sliding in
 * and out, and the column of avatars. A test plays the server by handing a page() to
 * commentValueChanged(), or a failure by calling egoRefreshEnd(), and Recorder writes the panel's
 * requests down as strings. Two flags tie the paging tests together: showBeeing() while a next
 * page runs and refreshComment() while a reload runs. They decide whether another request may
 * start, and whether a reply is appended or replaces the list.
 */
#include <gtest/gtest.h>

#include "browser/microblog/SinaWeiboRequest.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/microblog/views/WeiBoCommentView.h"
#include "platform/base/Log.h"
#include "platform/base/Utf16.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

std::shared_ptr<WeiboComment> comment(const std::string& id, const std::string& name,
                                      const std::string& text) {
    auto c = std::make_shared<WeiboComment>();
    c->comment_id = id;
    c->comment_text = text;
    c->profile = std::make_shared<WeiboUserProfile>();
    c->profile->name = name;
    c->profile->profile_image_url = "http://pics.test/" + name + ".png";
    return c;
}

// The coloured stretches of a row text, as UTF-8 texts.
std::vector<std::string> coloured(const platform::AttributedString& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.runs().size(); ++i) {
        const auto& attributes = text.runs()[i].attributes;
        // Colour is matched exactly and neighbouring runs are not joined, so an expected text such
        // as "Ann：" must be a single run. Run ranges count UTF-16 units, hence the special
        // substring function.
        if (attributes.foregroundColor == platform::Color::rgb255(34, 151, 200))
            out.push_back(platform::utf16Substring(text.string(), text.rangeOfRun(i)));
    }
    return out;
}

// One list takes the events of all kinds, so a test can check their order and also that nothing
// else was asked for.
struct Recorder : WeiboCommentViewDelegate {
    std::vector<std::string> events;
    void WeiboCommentViewGoToSendComment(WeiBoCommentView&) override { events.push_back("send"); }
    void WeiboCommentViewGoToCloseComment(WeiBoCommentView&) override { events.push_back("close"); }
    void WeiboCommentViewGetMoreCommentWithLastWeiboId(WeiBoCommentView&, const std::string& id) override {
        events.push_back("more " + id);
    }
    void WeiboCommentViewRefreshComment(WeiBoCommentView&) override { events.push_back("refresh"); }
    void weiboCommentViewDidTapLink(WeiBoCommentView&, const std::string& link) override {
        events.push_back("link " + link);
    }
};

WeiboCommentPage page(std::vector<std::shared_ptr<WeiboComment>> comments, std::optional<long long> next) {
    WeiboCommentPage p;
    p.weiboComment = std::move(comments);
    // Without a value the field keeps its default. A next id of 0 is still stored, and it is what
    // marks the last page.
    if (next) p.nextCommentId = platform::Value(*next);
    return p;
}

class WeiBoCommentViewTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        view = WeiBoCommentView::create({0, 0, 768, 969});
        view->setDelegate(recorder);
        window->addSubview(view);
        // Gives the panel its portrait place from the column's frame and the view's own; the first
        // frame checked in the sliding test depends on it.
        view->setVerticalFrame({682, 0, 84, 889}, view->frame());
    }
    void TearDown() override {
        view.reset();
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    // Imitates a drag of 70 points beyond the top and the release, which is where a reload is
    // decided. The offset goes back to 0 so that the next pull starts from rest.
    void pull() {
        auto& table = *view->tableView();
        table.setContentOffset({0, -70});
        view->scrollViewDidEndDragging(table, false);
        table.setContentOffset({0, 0});
    }
    // Takes the last row to be the see-more row. That holds only while a further page is expected;
    // otherwise this would select the last comment.
    void selectSeeMore() {
        const long last = view->tableView()->numberOfRowsInSection(0) - 1;
        view->tableViewDidSelectRowAtIndexPath(*view->tableView(), {0, last});
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<WeiBoCommentView> view;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(WeiBoCommentViewTest, AuthorAndFirstMentionAreColoured) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> coloured;
    };
    // A mention runs from the first "@" up to a delimiter such as a comma, a closing bracket, a
    // space or the "\r". Later mentions stay plain, and an "@" with nothing after it is coloured
    // alone.
    const Case cases[] = {
        {"Ann", "nice @Bob, thanks", {"Ann：", "@Bob"}},
        {"Ann", "(see @Bob)", {"Ann：", "@Bob"}},
        {"Ann", "to @Bob and @Cid here", {"Ann：", "@Bob"}},
        {"Ann", "ends with @x", {"Ann：", "@x"}},  // ends at the "\r" before the time
        {"Ann", "no mention", {"Ann："}},
        {"Ann", "x @ alone", {"Ann：", "@"}},
        {"", "hi @Bob", {"：", "@Bob"}},  // a nameless author still has the colon coloured
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto row = commentRowText(*comment("1", c.name, c.text));
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the beginning of the text; the time follows the "\r".
        EXPECT_EQ(row.string().rfind(std::string(c.name) + "：" + c.text + "\r", 0), 0u);
        EXPECT_EQ(coloured(row), c.coloured);
    }
}

TEST_F(WeiBoCommentViewTest, TheMentionSearchIsLoggedCharacterByCharacter) {
    platform::log::setLevel(platform::log::Level::Debug);
    platform::log::Capture log;
    // The comma is logged too, since a character is reported before it is found to end the
    // mention.
    commentRowText(*comment("1", "Ann", "hi @Bo, x"));
    for (const char* line : {"comment mention character B", "comment mention character o",
                             "comment mention character ,", "comment mention @Bo"})
        EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_FALSE(log.contains("comment mention character x")) << "the search ends at the delimiter";
}

TEST_F(WeiBoCommentViewTest, RepliesDecideTheSeeMoreRowAndReloadsEmptyFirst) {
    struct Case {
        const char* name;
        size_t comments;
        std::optional<long long> next;
        long rows;
    };
    // The see-more row needs both comments and a next id other than 0: two comments with next id
    // 77 make 2 + 1 = 3 rows, next id 0 leaves 2, and an empty list shows none even with 77.
    const Case cases[] = {
        {"a further page", 2, 77, 3},
        {"next id 0", 2, 0, 2},
        {"empty list", 0, 77, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->resetCommentView();
        std::vector<std::shared_ptr<WeiboComment>> comments;
        for (size_t i = 0; i < c.comments; ++i)
            comments.push_back(comment(std::to_string(i + 1), "Ann", "hi"));
        view->commentValueChanged(page(comments, c.next));
        EXPECT_EQ(view->tableView()->numberOfRowsInSection(0), c.rows);
    }

    view->resetCommentView();
    view->commentValueChanged(page({comment("10", "Ann", "a"), comment("9", "Bob", "b")}, 8));
    selectSeeMore();
    // The request names the last comment held, 9, and not the next id of 8 that came with the
    // page.
    EXPECT_EQ(recorder->events.back(), "more 9");
    EXPECT_TRUE(view->showBeeing());
    view->commentValueChanged(page({comment("8", "Cid", "c")}, 7));
    EXPECT_EQ(view->marrayComment().size(), 3u);  // appended
    EXPECT_FALSE(view->showBeeing());

    pull();
    EXPECT_EQ(recorder->events.back(), "refresh");
    EXPECT_TRUE(view->refreshComment());
    // The same call appended before, giving 2 + 1 = 3. After a pull the running reload makes it
    // empty the list first, which leaves 1.
    view->commentValueChanged(page({comment("20", "Dan", "d")}, 19));
    EXPECT_EQ(view->marrayComment().size(), 1u);  // a reload empties first
    EXPECT_FALSE(view->refreshComment());
}

TEST_F(WeiBoCommentViewTest, PullingWaitsForTheRunningNextPageOrASelection) {
    view->commentValueChanged(page({comment("10", "Ann", "a")}, 9));
    selectSeeMore();
    ASSERT_EQ(recorder->events, (std::vector<std::string>{"more 10"}));
    selectSeeMore();  // a next page already runs
    pull();
    EXPECT_EQ(recorder->events.size(), 1u);
    // Without this the flag of the failed next page would stay set and block pulling for good.
    view->egoRefreshEnd();  // the failure clears the flags
    pull();
    EXPECT_EQ(recorder->events.back(), "refresh");

    view->commentValueChanged(page({comment("10", "Ann", "a")}, 9));
    recorder->events.clear();
    // Selecting an ordinary comment also holds pulling back, until the next reply arrives.
    view->tableViewDidSelectRowAtIndexPath(*view->tableView(), {0, 0});  // a comment row
    pull();
    EXPECT_TRUE(recorder->events.empty());
    view->commentValueChanged(page({comment("10", "Ann", "a")}, 9));
    pull();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"refresh"}));

    // A failure brings the see-more row back after a last page.
    view->commentValueChanged(page({comment("10", "Ann", "a")}, 0));
    // The pull before this reply makes it replace the list, and next id 0 leaves out the see-more
    // row, so just one row remains.
    ASSERT_EQ(view->tableView()->numberOfRowsInSection(0), 1);
    view->egoRefreshEnd();
    EXPECT_EQ(view->tableView()->numberOfRowsInSection(0), 2);
}

// The see-more row, made again on a reload, starts idle: its busy indicator goes and pulling works again.
TEST_F(WeiBoCommentViewTest, ASeeMoreRowMadeAgainStartsIdle) {
    view->commentValueChanged(page({comment("10", "Ann", "a")}, 9));
    // Lays the rows out so that the see-more row really exists before it is selected, and again
    // after the reload so that it is made anew.
    view->tableView()->layoutIfNeeded();
    selectSeeMore();
    ASSERT_TRUE(view->showBeeing());
    view->reloadTableView();
    view->tableView()->layoutIfNeeded();
    // No reply or failure has come in between; making the row again is enough to clear the flag.
    EXPECT_FALSE(view->showBeeing());
    pull();
    EXPECT_EQ(recorder->events.back(), "refresh");
}

// A tapped link in a row goes to the delegate as the text the row shows for it.
TEST_F(WeiBoCommentViewTest, ATappedLinkGoesOutAsItsText) {
    auto label = browser::RTAttributedLabel::create();
    label->setText("see http://x.y/z now");
    // The range covers 12 characters from position 4, which is the whole address in the text. The
    // result carries a different address on purpose, to prove that the shown text wins.
    EXPECT_TRUE(view->attributedLabelShouldFollowLink(*label, browser::RTLinkResult{{4, 12}, "http://other"}));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"link http://x.y/z"}));
}

TEST_F(WeiBoCommentViewTest, PanelSlidesInAndATapOutsideClosesIt) {
    EXPECT_EQ(view->panel()->frame(), (platform::Rect{638, 0, 325, 969}));
    view->scanCommentWithY(0);
    advance(0.31);
    EXPECT_EQ(view->panel()->frame().origin.x, 440);
    EXPECT_EQ(view->panel()->alpha(), 1);

    // The open panel spans 440 to 765, so x 500 lies inside it and x 100 in the next tap outside.
    window->tap({500, 500});  // inside the panel: stays open
    advance(0.5);
    EXPECT_TRUE(view->isScaningComment());
    window->tap({100, 500});
    advance(0.2);
    // The delegate is told only once the panel has gone: nothing after 0.2 seconds, the close by
    // 0.7.
    EXPECT_TRUE(recorder->events.empty());
    advance(0.5);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"close"}));
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->panel()->frame().origin.x, 638);

    view->setHorizontalFrame({934, 0, 87, 657}, {0, 0, 1024, 713});
    EXPECT_EQ(view->panel()->frame(), (platform::Rect{895, 0, 325, 713}));
    // The table fills the panel between the title and the bottom picture.
    auto top = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/comment_top.png");
    auto bottom = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/comment_bottom.png");
    ASSERT_TRUE(top && bottom);
    const double titleBottom = top->size().height + 44;
    EXPECT_EQ(view->tableView()->frame(),
              (platform::Rect{0, titleBottom, 325, 713 - titleBottom - bottom->size().height}));

    // Fitted heights of 50 and 60 both give the row height of 60, while 80 gets 20 more. The extra
    // 20 is therefore not yet added at 60 itself.
    for (auto [fitted, row] : {std::pair{50.0, 60.0}, {60.0, 60.0}, {80.0, 100.0}})
        EXPECT_EQ(WeiBoCommentView::rowHeightForLabelHeight(fitted), row);
}

TEST_F(WeiBoCommentViewTest, ColumnButtonShowsUpToSixAvatars) {
    auto column = WeiboCommentUserIconsView::create({682, 0, 84, 889});
    column->setArrayIconUrl(std::vector<std::string>{"a", "b", "c", "d", "e", "f"});
    // Fills three places after six were filled, so the last three must lose both the address and
    // the picture they had.
    column->setArrayIconUrl(std::vector<std::string>{"http://p/1", "http://p/2", "http://p/3"});
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(column->imageViews()[k]->strUrl(), k < 3 ? "http://p/" + std::to_string(k + 1) : "") << k;
        if (k >= 3) {
            EXPECT_FALSE(column->imageViews()[k]->image());
        }
        EXPECT_EQ(column->imageViews()[k]->frame().origin.x, 13);
    }
    EXPECT_EQ(column->imageViews()[1]->frame().origin.y - column->imageViews()[0]->frame().origin.y, 57);
    column->setArrayIconUrl(std::nullopt);
    EXPECT_TRUE(column->arrayIconUrl().empty());
}

}  // namespace
