// The page control in a 584-point tool bar: the point strip and the marker for 1, 5 and 40 pages, sliding
// a finger with the page list above the bar, the page reported on release, and the list's date text.
#include <memory>
#include <optional>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/views/RSSPageControl.h"
#include "browser/reader/views/RSSPagePointView.h"
#include "browser/reader/views/RSSPageTableView.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using browser::Article;
using browser::RSSPageControl;
using browser::RSSPagePointView;
using platform::Rect;

namespace {

// 2026-12-09 10:00 in Shanghai.
constexpr double kNow = 1796781600;

std::shared_ptr<Article> article(double date, const char* title) {
    auto item = std::make_shared<Article>();
    item->pubDate = platform::Date(date);
    item->title = title;
    item->author = "Source";
    return item;
}

struct Pages : browser::RSSPageControlDelegate {
    std::vector<int> asked;
    std::vector<int> selected;
    bool answers = true;
    std::optional<std::vector<std::shared_ptr<Article>>> pageControlArticlesForPage(RSSPageControl&,
                                                                                   int page) override {
        asked.push_back(page);
        if (!answers) return std::nullopt;
        return std::vector<std::shared_ptr<Article>>{article(kNow - 3600, "a"), article(kNow - 7200, "b"),
                                                     article(kNow - 90000, "c")};
    }
    void pageControlDidSelectedPage(RSSPageControl&, int page) override { selected.push_back(page); }
};

}  // namespace

class PageControlTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        platform::WallClock::setVirtualDate(platform::Date(kNow));
        window = platform::Window::create({0, 0, 1024, 768});
        window->makeKeyAndVisible();
        control = RSSPageControl::create({220, 700, 584, 44});
        control->setRssPageTableViewWidth(974);
        pages = std::make_shared<Pages>();
        control->setDelegate(pages);
        window->addSubview(control);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<RSSPageControl> control;
    std::shared_ptr<Pages> pages;
};

TEST_F(PageControlTest, PointsAndMarker) {
    struct Case {
        int total;
        double width;
        std::vector<double> points;
        int page;
        double marker;
    };
    const Case cases[] = {
        {1, 20, {7.5}, 0, 7.5},
        {5, 100, {0, 23.75, 47.5, 71.25, 95}, 2, 50},
        {40, 260, {}, 20, 2.5 + 20 * 255.0 / 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        auto strip = RSSPagePointView::create({0, 0, c.width, 15});
        strip->setTotalPage(c.total);
        const auto points = RSSPagePointView::pointPositions(c.total, c.width);
        if (!c.points.empty()) {
            EXPECT_EQ(points, c.points);
        }
        EXPECT_EQ(points.size(), static_cast<std::size_t>(std::min(c.total, 13)));
        EXPECT_DOUBLE_EQ(strip->locationForPage(c.page).x, c.marker);
    }

    // In the control: the strip is 20 points a page, at most 260, centred in the bar.
    control->setTotalPage(40);
    control->setCurrentPage(20);
    control->layoutSubviews();
    EXPECT_EQ(control->pageView()->frame(), Rect(20, 10, 544, 24));
    EXPECT_EQ(control->pagePointView()->frame(), Rect(142, 4, 260, 15));
    EXPECT_DOUBLE_EQ(control->sdView()->center().x, 142 + 2.5 + 20 * 255.0 / 39 - 4);
    control->setBeginPage(1, 40);
    control->layoutSubviews();
    EXPECT_EQ(control->firstLabel()->text(), "1");
    EXPECT_LT(control->firstLabel()->frame().origin.x + control->firstLabel()->frame().size.width, 142 - 14);
    EXPECT_EQ(control->finishLabel()->frame().origin.x, 142 + 260 + 15);
}

TEST_F(PageControlTest, SlidingShowsTheListAndReleaseReportsThePage) {
    control->setTotalPage(5);
    control->setCurrentPage(0);
    control->layoutSubviews();
    // The strip: 100 points at x 222 of the bar, 242 of the control, 462 of the window.
    const double strip = 220 + 20 + 222;
    const double y = 700 + 22;

    window->injectTouch(1, platform::TouchPhase::Began, {strip + 30, y});
    EXPECT_TRUE(control->isInTouching());
    EXPECT_EQ(control->currentPage(), 1);
    EXPECT_EQ(pages->asked, std::vector<int>{1});
    auto list = control->pageTableView();
    EXPECT_FALSE(list->isHidden());
    EXPECT_FALSE(control->pageDragBarImageView()->isHidden());
    // Three articles: 51 × 3 + 26 high, centred over the control and rising 165 above its top; the dates
    // newest first.
    EXPECT_EQ(list->frame(), Rect((584 - 974) / 2.0, -165, 974, 179));
    EXPECT_EQ(list->dateLabel()->text(), "今天\n~\n昨天");

    // A layout pass while touching moves nothing.
    const Rect marker = control->sdView()->frame();
    control->layoutSubviews();
    EXPECT_EQ(control->sdView()->frame(), marker);

    window->injectTouch(1, platform::TouchPhase::Moved, {strip + 50, y});
    EXPECT_EQ(control->currentPage(), 2);
    window->injectTouch(1, platform::TouchPhase::Moved, {strip + 52, y});
    EXPECT_EQ(pages->asked, (std::vector<int>{1, 2}));  // the same page asks nothing
    // Past the right end: the strip's end counts as page 5, reported as the last page.
    window->injectTouch(1, platform::TouchPhase::Moved, {strip + 400, y});
    EXPECT_EQ(control->currentPage(), 5);
    window->injectTouch(1, platform::TouchPhase::Ended, {strip + 400, y});
    EXPECT_EQ(pages->selected, std::vector<int>{4});
    EXPECT_TRUE(list->isHidden());
    EXPECT_FALSE(control->isInTouching());

    // One page: moving does nothing, a touch outside the strip still reports the current page.
    control->setTotalPage(1);
    control->setCurrentPage(0);
    control->layoutSubviews();
    pages->answers = false;
    window->injectTouch(2, platform::TouchPhase::Began, {230, y});
    window->injectTouch(2, platform::TouchPhase::Moved, {600, y});
    window->injectTouch(2, platform::TouchPhase::Ended, {600, y});
    EXPECT_EQ(pages->selected, (std::vector<int>{4, 0}));
    EXPECT_EQ(control->currentPage(), 0);
}

TEST_F(PageControlTest, ListDatesAndRows) {
    auto list = browser::RSSPageTableView::create({0, 0, 600, 200});
    list->setPageArray({article(kNow - 60, "x"), article(kNow - 120, "y")});
    EXPECT_EQ(list->dateLabel()->text(), "今天");
    list->setPageArray({});
    EXPECT_EQ(list->dateLabel()->text(), "今天");  // an empty page keeps the text
    list->setPageArray({article(kNow - 5 * 86400, "old"), article(kNow - 60, "new")});
    EXPECT_EQ(list->dateLabel()->text(), "今天\n~\n12-04");
    EXPECT_EQ(browser::RSSPageTableView::rowDateText(*article(kNow - 60, "t")), "今天 09:59, Source");
    auto noAuthor = article(kNow - 5 * 86400, "t");
    noAuthor->author.reset();
    EXPECT_EQ(browser::RSSPageTableView::rowDateText(*noAuthor), "12-04 10:00");
    EXPECT_EQ(list->viewRealHeight(), 102) << "the table's margin counts once it is laid out";
    list->layoutSubviews();
    EXPECT_EQ(list->tableView()->frame(), Rect(190, 13, 600 - 190 - 12, 102));
    EXPECT_EQ(list->viewRealHeight(), 128);
}
