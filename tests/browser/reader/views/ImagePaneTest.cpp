/*
 * Checks the reader's paging picture pane: which pages hold pictures, how they are placed, when a
 * drag leaves the story and what a failed download leads to. A test fills a PaneSource with
 * images, usually lets paneOf wire it to a pane and load it, then moves the scroll view or calls
 * the pane's callbacks directly. Results come back by three routes: the pane's own state, the
 * indexes recorded in PaneSource and the notifications gathered by Posted. Downloads are awaited
 * with runUntil, while fixed delays are passed with advance.
 */
#include <gtest/gtest.h>

#include "browser/reader/views/RSSImageStoryNavigationImageView.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/browser/reader/ReaderFixture.h"

using namespace browser;

namespace {

// Serves as data source and delegate at once, so one object both feeds the pane and records what
// it reports. The image list is returned by value as it stands at the call, so a later change to
// images reaches the pane when it asks again.
struct PaneSource : RSSImageStoryNavigationImageViewDataSource, RSSImageStoryNavigationImageViewDelegate {
    std::vector<std::shared_ptr<ArticleImage>> images;
    std::vector<int> scrolledTo;
    int fullViews = 0;
    std::vector<std::shared_ptr<ArticleImage>> imagesListForNavigationImageView(
        RSSImageStoryNavigationImageView&) override {
        return images;
    }
    void navigationImageViewDidSelectedByIndex(RSSImageStoryNavigationImageView&, int) override {}
    void navigationImageViewDidScrollTo(RSSImageStoryNavigationImageView&, int index) override {
        scrolledTo.push_back(index);
    }
    void toZoomingViewInNavigationImageView(RSSImageStoryNavigationImageView&, double) override {}
    void toFullViewInNavigationImageView(RSSImageStoryNavigationImageView&) override { ++fullViews; }
};

// Records the three story notifications in the order they are posted, from any sender, since the
// observers are added with a null object. The callbacks capture this, so a Posted must stay where
// it was built and must not be copied; the destructor removes the observers before names goes
// away.
struct Posted {
    std::vector<std::string> names;
    std::vector<platform::NotificationCenter::Token> tokens;
    Posted() {
        auto center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {KSImageStoryNextArticleNotification, KSImageStoryPreviousArticleNotification,
                                 KSReturnThumbnailViewNotification})
            tokens.push_back(center->addObserver(
                name, nullptr, [this, name](const platform::Notification&) { names.push_back(name); }));
    }
    ~Posted() {
        for (auto t : tokens) platform::NotificationCenter::defaultCenter()->removeObserver(t);
    }
};

}  // namespace

class ImagePaneTest : public ReaderFixture {
protected:
    // Appends to the source's list and does not clear it, so pass a fresh PaneSource for each
    // pane. The images and both roles are in place before reloadData, and layoutSubviews is called
    // by hand so that tests can read frames and offsets at once.
    std::shared_ptr<RSSImageStoryNavigationImageView> paneOf(const std::shared_ptr<PaneSource>& source,
                                                             std::vector<std::string> urls) {
        for (auto& url : urls) source->images.push_back(ArticleImage::create(url, {400, 300}));
        auto pane = RSSImageStoryNavigationImageView::create({10, 7, 1004, 652});
        pane->setDataSource(source);
        pane->setDelegate(source);
        pane->reloadData();
        pane->layoutSubviews();
        return pane;
    }
    std::string pic(int i) const { return server->baseURL() + "/pic/c/" + std::to_string(i) + "-c.jpg"; }
    // Counts by path alone, without the base URL; the path must stay the same as the one built in
    // pic(), or the count would stay at zero.
    std::size_t fetched(int i) const {
        return server->requestCount("/pic/c/" + std::to_string(i) + "-c.jpg");
    }
};

TEST_F(ImagePaneTest, OnlyTheShownPictureAndItsNeighboursHoldPictures) {
    auto source = std::make_shared<PaneSource>();
    std::vector<std::string> urls;
    for (int i = 0; i < 10; ++i) urls.push_back(pic(i));
    auto pane = paneOf(source, urls);
    // Picture 1 being present and the spinner of page 0 being gone together mean that both first
    // pages have finished loading.
    ASSERT_TRUE(runUntil([&] {
        return pane->imageViewsList()[1]->image() &&
               !pane->arrayOfActivity()[0]->isDescendantOfView(pane.get());
    }));
    // A sum of 2 means pages 0 and 1 were requested once and page 2 not at all, which is why its
    // spinner is still in the pane.
    EXPECT_EQ(fetched(0) + fetched(1) + fetched(2), 2u);
    EXPECT_TRUE(pane->arrayOfActivity()[2]->isDescendantOfView(pane.get()));

    pane->scrollToIndex(5);
    EXPECT_EQ(source->scrolledTo, std::vector<int>{5});
    ASSERT_TRUE(runUntil([&] {
        return pane->imageViewsList()[4]->image() && pane->imageViewsList()[5]->image() &&
               pane->imageViewsList()[6]->image();
    }));
    for (int i : {4, 5, 6}) EXPECT_EQ(fetched(i), 1u) << i;
    // The jump from page 0 to page 5 must not load the pages it passes over, such as 2 and 3.
    for (int i : {2, 3, 7, 8, 9}) EXPECT_EQ(fetched(i), 0u) << i;
    EXPECT_FALSE(pane->imageViewsList()[0]->image());
    EXPECT_FALSE(pane->imageViewsList()[1]->image());
    EXPECT_EQ(pane->getCurrentImage(), pane->imageViewsList()[5]->image());
    // One page on, the picture two pages back goes and the next one comes.
    pane->scrollToIndex(6);
    // Checked without waiting: page 4, two away from page 6, has to give up its picture within the
    // scrollToIndex call itself. Page 7 needs a download, so it is awaited.
    EXPECT_FALSE(pane->imageViewsList()[4]->image());
    ASSERT_TRUE(runUntil([&] { return pane->imageViewsList()[7]->image() != nullptr; }));
    EXPECT_TRUE(pane->imageViewsList()[5]->image());
}

TEST_F(ImagePaneTest, PicturesAreCentredOrFittedAndASizeChangeKeepsTheShownOne) {
    auto source = std::make_shared<PaneSource>();
    auto pane = RSSImageStoryNavigationImageView::create({10, 7, 1004, 652});
    // The page is 1004 x 652. A 300 x 200 picture fits and is centred, a 1200 wide one is scaled
    // down, and one exactly 1004 wide counts as fitted too, so the limit for centring lies below
    // the page width.
    source->images = {ArticleImage::create(pic(0), {300, 200}), ArticleImage::create(pic(1), {1200, 200}),
                      ArticleImage::create(pic(2), {1004, 100})};
    // No delegate is set here, so the scrollToIndex call further down also runs the pane without
    // one.
    pane->setDataSource(source);
    pane->reloadData();
    pane->layoutSubviews();
    EXPECT_EQ(pane->imageViewsList()[0]->contentMode(), platform::ContentMode::Center);
    EXPECT_EQ(pane->imageViewsList()[1]->contentMode(), platform::ContentMode::ScaleAspectFit);
    EXPECT_EQ(pane->imageViewsList()[2]->contentMode(), platform::ContentMode::ScaleAspectFit);
    // Page 2 starts at 2 * 1004 = 2008, and the frame is the whole page, not the size of the
    // picture.
    EXPECT_EQ(pane->imageViewsList()[2]->frame(), (platform::Rect{2008, 0, 1004, 652}));
    EXPECT_EQ(pane->arrayOfActivity()[2]->frame(), (platform::Rect{2008 + 502 - 20, 326 - 20, 40, 40}));
    pane->scrollToIndex(2);
    // The page width drops from 1004 to 748, so staying on page 2 means moving the offset from
    // 2008 to 1496. Keeping the old offset would land between pages.
    pane->setFrame({7, 10, 748, 900});
    pane->layoutSubviews();
    EXPECT_EQ(pane->currentIndex(), 2);
    EXPECT_EQ(pane->scrollView()->contentOffset().x, 748 * 2);
    EXPECT_EQ(pane->scrollView()->contentSize(), (platform::Size{748 * 3, 900}));
}

TEST_F(ImagePaneTest, DragsPastTheEndsMoveArticlesOnlyInAPictureStoryOfSeveralPictures) {
    auto source = std::make_shared<PaneSource>();
    auto pane = paneOf(source, {pic(0), pic(1), pic(2)});
    Posted posted;
    // The offset of -30 lies before the first page. It is left in place, so the same drag is
    // released again once the story flag is set, and the flag is the one difference between the
    // two.
    pane->scrollView()->setContentOffset({-30, 0});
    pane->scrollViewDidEndDragging(*pane->scrollView(), false);
    EXPECT_TRUE(posted.names.empty());  // not a picture story

    pane->setIsPictureStory(true);
    pane->scrollViewDidEndDragging(*pane->scrollView(), false);
    pane->scrollToIndex(2);
    // The last page starts at 2008, so this offset of 2048 is 40 points past it.
    pane->scrollView()->setContentOffset({1004 * 2 + 40, 0});
    pane->scrollViewDidEndDragging(*pane->scrollView(), false);
    EXPECT_EQ(posted.names, (std::vector<std::string>{KSImageStoryPreviousArticleNotification,
                                                      KSImageStoryNextArticleNotification}));

    auto single = std::make_shared<PaneSource>();
    auto one = paneOf(single, {pic(0)});
    one->setIsPictureStory(true);
    one->scrollView()->setContentOffset({40, 0});
    one->scrollViewDidEndDragging(*one->scrollView(), false);
    one->scrollView()->setContentOffset({-40, 0});
    one->scrollViewDidEndDragging(*one->scrollView(), false);
    // The first Posted still listens here, so a total of 2 shows that the single-picture pane
    // added nothing at either end.
    EXPECT_EQ(posted.names.size(), 2u);

    // A scroll that overshoots the last page by more than half a page names no page past the pictures.
    auto overshoot = std::make_shared<PaneSource>();
    auto over = paneOf(overshoot, {pic(0), pic(1), pic(2)});
    over->scrollToIndex(1);
    // 2.6 pages would round to index 3, while three pictures allow 0 to 2. The delegate must not
    // hear of it either: the recorded list keeps just the 1 from scrollToIndex.
    over->scrollView()->setContentOffset({1004 * 2.6, 0});
    EXPECT_LT(over->currentIndex(), 3);
    EXPECT_EQ(overshoot->scrolledTo, std::vector<int>{1});
}

// A release exactly on the first or the last page (not past it) moves articles only on a system whose
// version begins with 4 or less.
TEST_F(ImagePaneTest, AReleaseExactlyOnAnEndPageMovesArticlesOnlyOnOldSystems) {
    auto device = platform::Device::currentDevice();
    // The device object is shared, so its version is put back at the end. The loop uses EXPECT and
    // no ASSERT, so a failed check still reaches that last line.
    const std::string before = device->systemVersion();
    struct Case {
        const char* version;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"6.1", {}},
        {"5.1", {}},
        {"4.3", {KSImageStoryPreviousArticleNotification, KSImageStoryNextArticleNotification}},
    };
    for (const Case& c : cases) {
        device->setSystemVersion(c.version);
        auto source = std::make_shared<PaneSource>();
        auto pane = paneOf(source, {pic(0), pic(1), pic(2)});
        pane->setIsPictureStory(true);
        // Built anew for each version, so names starts empty and holds this case's posts alone.
        Posted posted;
        pane->scrollViewDidEndDragging(*pane->scrollView(), false);  // at offset 0 on the first page
        pane->scrollToIndex(2);
        pane->scrollViewDidEndDragging(*pane->scrollView(), false);  // exactly on the last page
        EXPECT_EQ(posted.names, c.posted) << c.version;
    }
    device->setSystemVersion(before);
}

TEST_F(ImagePaneTest, AFailedDownloadShowsTheMessageAfterThreeSecondsAndReturns) {
    auto window = platform::Window::create({0, 0, 1024, 768});
    window->makeKeyAndVisible();
    Posted posted;
    auto source = std::make_shared<PaneSource>();
    auto pane = paneOf(source, {"http://127.0.0.1:9/pic/refused.jpg"});
    // The refused connection reports its failure (the page's connection goes).
    ASSERT_TRUE(runUntil([&] { return !pane->imageViewsList()[0]->connection(); }));
    // The time runs from the moment the failure was seen: nothing at 2.9 seconds, then both the
    // message and the return by 3.1. The spinner keeps turning throughout, even after the message.
    advance(2.9);
    EXPECT_TRUE(posted.names.empty());
    EXPECT_FALSE(UIWindowMessage::currentEntry());
    advance(0.2);
    EXPECT_EQ(posted.names, std::vector<std::string>{KSReturnThumbnailViewNotification});
    EXPECT_TRUE(UIWindowMessage::currentEntry());
    EXPECT_TRUE(pane->arrayOfActivity()[0]->isAnimating());
}

TEST_F(ImagePaneTest, AFailureReplacesOnlyTheSameWaitingMessageAndTheDroppedPaneStillReturns) {
    auto window = platform::Window::create({0, 0, 1024, 768});
    window->makeKeyAndVisible();
    Posted posted;
    auto source = std::make_shared<PaneSource>();
    auto pane = paneOf(source, {pic(0)});
    const auto timedOut = platform::makeURLError(-1001, pic(0));
    const auto offline = platform::makeURLError(-1009, pic(0));
    // The final count of two messages depends on these texts being different; with equal texts it
    // could not show that only the same message is replaced.
    ASSERT_NE(CommonUtility::messageForNetworkError(timedOut),
              CommonUtility::messageForNetworkError(offline));
    // The reference points into the pane's list, so it must not be used after the pane is reset
    // below.
    auto& page = *pane->imageViewsList()[0];
    // The failures are handed in directly at 0, 1 and 2 seconds, so they fall due at 3, 4 and 5.
    // The third arrives while the first still waits and replaces its message, but all three
    // returns remain.
    pane->urlImageViewDownLoadFailedWithError(page, timedOut);
    advance(1);
    pane->urlImageViewDownLoadFailedWithError(page, offline);
    advance(1);
    pane->urlImageViewDownLoadFailedWithError(page, timedOut);
    // The story closes before the three seconds are up: the pane still posts, once per failure.
    pane.reset();
    // Brings the time to 5.1 seconds, just past the last of the three due times.
    advance(3.1);
    EXPECT_EQ(UIWindowMessage::queuedCount(), 2u) << "the timed-out message once, the offline one too";
    EXPECT_EQ(posted.names, std::vector<std::string>(3, KSReturnThumbnailViewNotification));
}
