/*
 * Checks the scrolling view that splits a whole article into a front page and full pages, stacked
 * one slot height apart. Setting the content only takes effect in the next layout pass, which
 * builds the pages, sizes the scroll area and sets the page counter; later passes rebuild only
 * when the article or a usable size has changed. The tests follow the text range from page to
 * page, move the scroll offset to read the counter, and report a picture tap to see which story
 * opens. One test renders a page and samples its pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/reader/detail/PageCountLabel.h"
#include "browser/reader/detail/RSSFrontPageView.h"
#include "browser/reader/detail/ReaderDetailView.h"
#include "browser/reader/views/UIImagesWallViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/browser/reader/detail/DetailTestSupport.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::Rect;
using platform::Size;

namespace {

// Splits about 20000 characters evenly around the pictures: three pictures give four pieces of
// 5000, five give six of 3333. Text follows the last picture too, so no article ends in a
// placeholder.
std::shared_ptr<Article> longArticle(int pictureCount, Size pictureSize = {400, 300}) {
    std::string body;
    const size_t piece = 20000 / static_cast<size_t>(pictureCount + 1);
    std::vector<std::pair<std::string, Size>> pics;
    for (int i = 0; i < pictureCount; ++i) {
        body += chineseText(piece) + "\n<img src=\"p" + std::to_string(i) + "\">\n";
        pics.push_back({"http://127.0.0.1:9/pic/" + std::to_string(i) + ".jpg", pictureSize});
    }
    body += chineseText(piece);
    auto article = detailArticle(body, pics);
    article->author = "记者";
    article->link = "http://127.0.0.1:9/article";
    return article;
}

// The layout pass is called directly because no window drives it here, and it must come after
// setContent for the pages to exist.
std::shared_ptr<ReaderDetailView> shown(const std::shared_ptr<Article>& article, Size size) {
    auto view = ReaderDetailView::create({0, 0, size.width, size.height});
    view->setContent(article);
    view->layoutSubviews();
    return view;
}

std::string counterText(const ReaderDetailView& view) { return view.lblPageCount()->lblPageCount()->text(); }

}  // namespace

class ReaderDetailViewTest : public KesuTest {};

// Walks through the pages with a running text position, so a gap, an overlap or a lost tail shows
// up as a wrong start or a wrong final sum.
TEST_F(ReaderDetailViewTest, PagesFollowEachOtherAndCoverTheText) {
    for (Size size : {Size{1024, 768}, Size{768, 1024}}) {
        auto view = shown(longArticle(3), size);
        const auto& pages = view->subPages();
        ASSERT_GT(pages.size(), 3u);
        const size_t length = view->attrContent()->length();
        // Every page starts where the one before ended, except after a placeholder passed over.
        size_t expected = 0;
        std::vector<size_t> starts;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i]->frame().origin.y, static_cast<double>(i) * size.height + 8);
            size_t start = pages[i]->arrayColumnView()[0]->frmCT()->visibleStringRange().location;
            starts.push_back(start);
            if (start != expected) {
                // Only a placeholder may be skipped.
                EXPECT_EQ(start, expected + 1) << i;
                // A placeholder is one UTF-16 unit, U+FFFC, so a permitted jump is exactly one
                // position and must start on that character.
                EXPECT_EQ(platform::utf16CharacterAt(view->attrContent()->string(), expected), u'\uFFFC');
            }
            size_t taken = 0;
            for (const auto& column : pages[i]->arrayColumnView())
                if (!column->isHidden()) taken += column->frmCT()->visibleStringRange().length;
            // The front page is exempt because head and photo share its space; a full page without
            // text would mean that the layout made no progress.
            if (i > 0) {
                EXPECT_GT(taken, 0u) << "page " << i;
            }
            expected = start + taken;
        }
        // Ending exactly at the text length shows that the last page left nothing over.
        EXPECT_EQ(expected, length);
        EXPECT_EQ(view->scrollView()->contentSize(), (Size{size.width, pages.size() * size.height}));
        EXPECT_EQ(counterText(*view), "1 / " + std::to_string(pages.size()));
    }
}

// The build count tells a real rebuild from a pass that did nothing, which the page list alone
// could not show.
TEST_F(ReaderDetailViewTest, ASizeChangeRebuildsAndReturnsToTheFirstPage) {
    auto view = shown(longArticle(3), {1024, 768});
    const size_t landscapePages = view->subPages().size();
    view->scrollView()->setContentOffset({0, 768 * 2});
    EXPECT_EQ(counterText(*view), "3 / " + std::to_string(landscapePages));
    EXPECT_EQ(view->buildCount(), 1);

    view->layoutSubviews();  // same size: nothing built
    EXPECT_EQ(view->buildCount(), 1);

    view->setFrame({0, 0, 768, 1024});
    view->layoutSubviews();
    EXPECT_EQ(view->buildCount(), 2);
    EXPECT_EQ(view->scrollView()->contentOffset().y, 0);
    EXPECT_EQ(counterText(*view), "1 / " + std::to_string(view->subPages().size()));
    EXPECT_NE(view->subPages().size(), landscapePages);
    EXPECT_EQ(view->subPages()[0]->frame(), (Rect{8, 8, 752, 1008}));
    // The counter is centred, (768 - 160) / 2 = 304, and stands 6 above the bottom edge.
    EXPECT_EQ(view->lblPageCount()->frame(), (Rect{304, 1024 - 40 - 6, 160, 40}));

    // A width of 0 gives no room for a page, so the pass must neither build nor fail.
    view->setFrame({0, 0, 0, 1024});
    view->layoutSubviews();
    EXPECT_EQ(view->buildCount(), 2);

    // Another article at the same size gets its own pages in the next layout pass.
    view->setFrame({0, 0, 768, 1024});
    view->layoutSubviews();
    // Read only after the size is restored, so the next check does not depend on whether that step
    // caused a build.
    const int builds = view->buildCount();
    auto shortArticle = detailArticle(chineseText(50), {});
    view->setContent(shortArticle);
    view->layoutSubviews();
    EXPECT_EQ(view->buildCount(), builds + 1);
    ASSERT_EQ(view->subPages().size(), 1u);
    EXPECT_EQ(view->attrContent()->length(), 50u);
    EXPECT_EQ(counterText(*view), "1 / 1");
}

TEST_F(ReaderDetailViewTest, TheCounterShowsThePageOfTheTopEdge) {
    auto counter = PageCountLabel::create({0, 0, 160, 40});
    // The second argument counts from zero while the label counts from one, and the arrow
    // disappears on the last page.
    counter->setPageCount(5, 0);
    EXPECT_EQ(counter->lblPageCount()->text(), "1 / 5");
    EXPECT_FALSE(counter->vArrow()->isHidden());
    counter->setPageCount(5, 4);
    EXPECT_EQ(counter->lblPageCount()->text(), "5 / 5");
    EXPECT_TRUE(counter->vArrow()->isHidden());

    auto view = shown(longArticle(3), {1024, 768});
    const size_t pages = view->subPages().size();
    // The table below scrolls to the third page, so the article has to reach it.
    ASSERT_GE(pages, 3u);
    struct Case {
        double offset;
        std::string shown;
    };
    const std::string of = " / " + std::to_string(pages);
    // A bounce below the last page, or an offset set past the content's end, still shows the last page,
    // never one beyond the count.
    const double last = 768.0 * static_cast<double>(pages - 1);
    // The page is the offset divided by 768, rounded down and held within the existing pages: 1535
    // is still page 2, 1536 is page 3, and -40 stays on page 1.
    const Case cases[] = {{-40, "1" + of},
                          {768, "2" + of},
                          {768 * 2 - 1, "2" + of},
                          {768 * 2, "3" + of},
                          {last + 40, std::to_string(pages) + of},
                          {last + 768 + 40, std::to_string(pages) + of}};
    for (const auto& c : cases) {
        view->scrollView()->setContentOffset({0, c.offset});
        EXPECT_EQ(counterText(*view), c.shown) << c.offset;
    }
}

TEST_F(ReaderDetailViewTest, EmptyArticlesGetNoPageAndWallArticlesTheWall) {
    auto empty = shown(detailArticle("", {}), {1024, 768});
    EXPECT_TRUE(empty->subPages().empty());
    EXPECT_EQ(empty->scrollView()->contentSize(), (Size{0, 0}));
    empty->scrollView()->setContentOffset({0, 10});  // no count of 0 reaches the counter

    // Pictures taller than 300 all stay on the wall.
    auto wall = shown(longArticle(5, {400, 600}), {1024, 768});
    ASSERT_FALSE(wall->subPages().empty());
    auto front = std::dynamic_pointer_cast<RSSFrontPageViewForMultiPhotos>(wall->subPages()[0]);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->vWall()->arrayOfImagesView().size(), 5u);
    // These bytes are U+FFFC in UTF-8. In wall mode the pictures appear only on the wall, so the
    // text must hold no placeholder for them.
    EXPECT_EQ(wall->attrContent()->string().find("\xEF\xBF\xBC"), std::string::npos);
}

// The second picture has a width of 0 and is left out of the story, so the third one has index 1,
// not 2. An unknown URL, or none as the wall reports it, falls back to the first picture.
TEST_F(ReaderDetailViewTest, APictureTapOpensTheStoryAtItsPosition) {
    auto article = detailArticle("a<img 1>b<img 2>c<img 3>d", {{"http://127.0.0.1:9/1.jpg", {400, 300}},
                                                               {"http://127.0.0.1:9/2.jpg", {0, 300}},
                                                               {"http://127.0.0.1:9/3.jpg", {400, 300}}});
    EXPECT_EQ(ReaderDetailView::pictureStoryIndex(*article, "http://127.0.0.1:9/3.jpg"), 1u);
    EXPECT_EQ(ReaderDetailView::pictureStoryIndex(*article, "http://127.0.0.1:9/1.jpg"), 0u);
    EXPECT_EQ(ReaderDetailView::pictureStoryIndex(*article, "http://127.0.0.1:9/none.jpg"), 0u);
    EXPECT_EQ(ReaderDetailView::pictureStoryIndex(*article, std::nullopt), 0u);

    auto window = platform::Window::create({0, 0, 1024, 768});
    auto root = platform::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto view = ReaderDetailView::create({0, 0, 1024, 768});
    // Puts the view below the root controller of the key window, where the story is expected to be
    // presented.
    root->view()->addSubview(view);
    view->setContent(article);
    view->layoutSubviews();
    ASSERT_FALSE(view->subPages().empty());
    view->imageClickedInImageView(*view->subPages()[0], "http://127.0.0.1:9/3.jpg");
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), platform::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(navigation->modalTransitionStyle(), platform::ModalTransitionStyle::CrossDissolve);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    auto story = std::dynamic_pointer_cast<UIImagesWallViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(story);
    EXPECT_EQ(story->index(), 1);
    // Compares pointers: the story must show the same article object, not an equal copy.
    EXPECT_EQ(story->article(), article);
}

TEST_F(ReaderDetailViewTest, PagesDrawTheirText) {
    auto view = shown(longArticle(3), {1024, 768});
    // Index 1 is the first page after the front page, so there is no head above its columns.
    auto page = view->subPages()[1];
    auto image = page->snapshotImage();
    ASSERT_TRUE(image);
    // Dark text pixels inside the first column, none outside the columns' rectangle.
    auto dark = [&](Rect r) {
        int n = 0;
        for (int y = static_cast<int>(r.origin.y); y < static_cast<int>(r.origin.y + r.size.height); y += 2)
            for (int x = static_cast<int>(r.origin.x); x < static_cast<int>(r.origin.x + r.size.width);
                 x += 2)
                if (image->pixelAt(x, y).alpha() > 0.5 && image->pixelAt(x, y).red() < 0.5) ++n;
        return n;
    };
    EXPECT_GT(dark({70, 60, 414, 300}), 500);
    EXPECT_EQ(dark({0, 0, 1008, 50}), 0);
    const std::string out = home() + "/full-page-2.png";
    EXPECT_TRUE(page->writeSnapshotPNG(out));
    EXPECT_TRUE(std::filesystem::exists(out));
}
