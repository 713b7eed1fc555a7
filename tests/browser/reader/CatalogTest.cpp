// The catalogue of a news channel: day sections, headers, cells, picks, and the reader tab that shows it
// above its button and opens the picked article.
#include <gtest/gtest.h>

#include "browser/reader/views/RSSCatalogViewController.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "tests/browser/reader/ReaderTestSupport.h"

using namespace browser;

namespace {

// This instant is 16:00 UTC on 14 November, so it starts a day only under the time zone that SetUp
// sets.
constexpr double kMidnight = 1699977600;  // 2023-11-15 00:00 in Shanghai, a Wednesday

// Records each report in tap order, so a test can count the reports as well as look at the
// article.
struct Picks : RSSCatalogViewControllerDelegate {
    std::vector<std::shared_ptr<Article>> picked;
    void rssCatalogViewControllerDidSelectArticle(RSSCatalogViewController&,
                                                  const std::shared_ptr<Article>& a) override {
        // Keeps the shared pointer itself, which lets a test check that the very article of the
        // list was handed over, not an equal copy.
        picked.push_back(a);
    }
};

class CatalogTest : public ReaderControllerFixture {
protected:
    // Fixes zone and time for each test, since the day sections, the headers and the "today"
    // wording of a cell all depend on them. Under UTC an article at kMidnight + 3600 would fall on
    // the 14th and its header would no longer read 2023-11-15.
    void SetUp() override {
        ReaderControllerFixture::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        // Now is 10:00 on the 15th, so an article of 09:05 that day is already out and still
        // counts as today's.
        platform::WallClock::setVirtualDate(platform::Date(kMidnight + 10 * 3600));
    }
    // Makes one article with the given id. With std::nullopt the pubDate stays as newsItems left
    // it, which the tests use as an article without a date.
    static std::shared_ptr<Article> dated(std::optional<double> at, std::int64_t id = 1) {
        auto a = newsItems(1, id)[0];
        if (at) a->pubDate = platform::Date(*at);
        return a;
    }
};

TEST_F(CatalogTest, SectionsFollowRunsOfTheSameDay) {
    // d1 is 01:00 on the 15th and d2 is 00:00 on the 12th, three days earlier.
    const double d1 = kMidnight + 3600, d2 = kMidnight - 86400 * 3;
    auto catalog = RSSCatalogViewController::create();
    catalog->view();
    // The table is only passed back into the data source methods, which the test calls by hand, so
    // the answers do not depend on scrolling or on which cells are on screen.
    auto table = catalog->tableView();
    // Neighbours are compared, not the whole list: articles 1 and 2 share a day, 3 breaks the run,
    // and 4 opens a new section although its day is that of the first. That gives sections of 2, 1
    // and 1 rows.
    catalog->setRssDataSource({dated(d1, 1), dated(d1 + 60, 2), dated(d2, 3), dated(d1, 4)});
    EXPECT_EQ(catalog->numberOfSectionsInTableView(*table), 3);
    EXPECT_EQ(catalog->tableViewNumberOfRowsInSection(*table, 0), 2);
    // Section 3 is one past the last; it answers no rows instead of reading beyond the array.
    EXPECT_EQ(catalog->tableViewNumberOfRowsInSection(*table, 3), 0);
    EXPECT_EQ(catalog->tableViewTitleForHeaderInSection(*table, 0),
              "2023-11-15" + std::string(27, ' ') + "\xe6\x98\x9f\xe6\x9c\x9f\xe4\xb8\x89");
    EXPECT_EQ(catalog->tableViewHeightForRowAtIndexPath(*table, {0, 0}), 90);
    EXPECT_EQ(catalog->tableViewHeightForHeaderInSection(*table, 0), 22);
    // An undated article stands alone in a section without header, even between two of the same day.
    catalog->setRssDataSource({dated(d1, 1), dated(std::nullopt, 2), dated(d1, 3)});
    EXPECT_EQ(catalog->numberOfSectionsInTableView(*table), 3);
    EXPECT_EQ(catalog->tableViewTitleForHeaderInSection(*table, 1), "");
    // Two undated articles in a row do not share a section either; an empty list leaves no section.
    catalog->setRssDataSource({dated(std::nullopt, 5), dated(std::nullopt, 6)});
    EXPECT_EQ(catalog->numberOfSectionsInTableView(*table), 2);
    catalog->setRssDataSource({});
    EXPECT_EQ(catalog->numberOfSectionsInTableView(*table), 0);
    // The list was just emptied, and the taps below need a section 2 again.
    catalog->setRssDataSource({dated(d1, 1), dated(std::nullopt, 2), dated(d1, 3)});
    // One report per tap, none past a section's end.
    auto picks = std::make_shared<Picks>();
    catalog->setDelegate(picks);
    // Section 2 holds one row, so only this tap hits an article. The next one is a row too far and
    // the last a section too far, and neither may reach the delegate.
    catalog->tableViewDidSelectRowAtIndexPath(*table, {2, 0});
    catalog->tableViewDidSelectRowAtIndexPath(*table, {2, 1});
    catalog->tableViewDidSelectRowAtIndexPath(*table, {5, 0});
    ASSERT_EQ(picks->picked.size(), 1u);
    EXPECT_EQ(picks->picked[0], catalog->rssCatalogArray()[2][0]);
}

TEST_F(CatalogTest, CellsShowDateDotAndPicture) {
    // The reader's title colours for unread and read articles.
    const platform::Color unreadTitle = platform::Color::colorWithWhite(0.11328125);
    const platform::Color readTitle = platform::Color::colorWithWhite(0.3515625);
    // Both colours are stored before the catalogue is created, so that they are in place when its
    // cells take their title colour.
    GlobalDictionary::setObject(std::make_shared<platform::Color>(unreadTitle),
                                "GlobalDictionaryKeyRSSReaderCellTitleFontColor");
    GlobalDictionary::setObject(std::make_shared<platform::Color>(readTitle),
                                "GlobalDictionaryKeyRSSReaderCellTitleFontColorRead");
    auto catalog = RSSCatalogViewController::create();
    catalog->view();
    auto today = dated(kMidnight + 9 * 3600 + 5 * 60, 1);
    // Thirty days before the 15th of November, plus one hour, is 01:00 on 16 October; being
    // another day, it shows the full date instead of the "today" text.
    auto old = dated(kMidnight - 86400 * 30 + 3600, 2);
    old->read = true;
    // No download is waited for: the picture view has to be visible as soon as the cell is filled,
    // whether or not an image ever arrives.
    old->thumbnailImage = ArticleImage::create("http://127.0.0.1:1/p.jpg", ArticleImageSize{});
    old->thumbnailText = "summary";
    catalog->setRssDataSource({today, old});
    // The two articles lie on different days, so each is row 0 of its own section and the section
    // number alone finds its cell. A cell of another class comes back as null.
    auto cellOf = [&](long section) {
        return std::dynamic_pointer_cast<RSSCatalogTableViewCell>(
            catalog->tableViewCellForRowAtIndexPath(*catalog->tableView(), {section, 0}));
    };
    auto first = cellOf(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->dateLabel()->text(),
              platform::Bundle::mainBundle()->localizedStringForKey("KLReader_Today", "") + "09:05");
    EXPECT_FALSE(first->pointImageView()->isHidden());
    EXPECT_TRUE(first->pictureImageView()->isHidden());
    EXPECT_EQ(first->titleLabel()->textColor(), unreadTitle);
    // The title ends at 12 + 18 = 30, and the body starts 3 points below it at 33.
    EXPECT_EQ(first->titleLabel()->frame(), (platform::Rect{22, 12, 276, 18}));
    EXPECT_EQ(first->bodyLable()->frame().origin.y, 33);
    EXPECT_EQ(first->dateLabel()->frame().origin.y, 71);
    auto second = cellOf(1);
    EXPECT_EQ(second->dateLabel()->text(), "2023-10-16 01:00");
    EXPECT_TRUE(second->pointImageView()->isHidden());
    EXPECT_EQ(second->titleLabel()->textColor(), readTitle);
    // A cell shown again for an article since read takes the read colour, and back.
    today->read = true;
    first->setTableViewCellDataSource(*today);
    EXPECT_EQ(first->titleLabel()->textColor(), readTitle);
    today->read = false;
    first->setTableViewCellDataSource(*today);
    EXPECT_EQ(first->titleLabel()->textColor(), unreadTitle);
    EXPECT_FALSE(second->pictureImageView()->isHidden());
    // The picture ends at 8 + 75 = 83, inside the row height of 90.
    EXPECT_EQ(second->pictureImageView()->frame(), (platform::Rect{225, 8, 75, 75}));
    EXPECT_EQ(second->bodyLable()->text(), "summary");
}

TEST_F(CatalogTest, TheTabShowsTheCatalogueAndOpensThePickedArticle) {
    // Forty articles fill more than one page, so the article at index 10 can lie on a page that is
    // not showing yet.
    server->addChannel("c1", 40);
    auto c = open("c1", 1, {0.1});
    // The page view exists only after the channel's articles have come from the server, so
    // everything below has to wait for it.
    ASSERT_TRUE(runUntil([&] { return c->rssThumbnailContainerView() != nullptr; }, 15));
    window->layoutIfNeeded();
    auto button = c->rssThumbnailContainerView()->toolbar()->rssCatalogButton();
    EXPECT_FALSE(button->isHidden());
    button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto popover = c->popoverController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{310, 600}));
    // A rotation closes it.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        "UIApplicationWillChangeStatusBarOrientationNotification");
    EXPECT_FALSE(c->popoverController());
    // Opened a second time so that the pick below has a popover to close.
    button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(c->popoverController());
    // An article of a later page: its page comes and, 0.1 s later, the article opens.
    auto article = c->rssArticles()[10];
    // This catalogue only stands in as the sender. The delegate method is called directly, and the
    // tab must close its own popover whichever catalogue reports the pick.
    auto picker = RSSCatalogViewController::create();
    c->rssCatalogViewControllerDidSelectArticle(*picker, article);
    EXPECT_FALSE(c->popoverController());
    // The page changes within the call itself, while the article screen waits for the clock; the
    // check before advance() keeps the two steps apart.
    EXPECT_EQ(c->rssThumbnailContainerView()->articleGroup(), c->findGroupForArticle(*article));
    EXPECT_FALSE(c->readerDetailContainerView());
    advance(0.1);
    ASSERT_TRUE(c->readerDetailContainerView());
    EXPECT_EQ(c->readerDetailContainerView()->article(), article);
}

}  // namespace
